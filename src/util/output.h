// The program's standard output and standard error. Texts are UTF-8 throughout; each host writes them so
// that they show as written: pipes and files get the bytes unchanged, and a Windows console gets them as
// UTF-16, whatever its code page.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.h"

namespace util {

// Each call writes the whole text at once, unbuffered. After the first failure standard output is given
// up; the failure is kept for the end of the run. Once an interrupt is ending the run (see interrupted.h),
// neither writes anything.
void WriteStdout(std::string_view text);
// Failures to write standard error are not reported: there is nowhere left to report them.
void WriteStderr(std::string_view text);

// The first failure to write standard output, with the system's reason, if there was one.
std::optional<Error> StdoutFailure();

// Streams over the two writers for code that prints through std::ostream; each flush writes what the
// stream holds as one text, so a message reaches the writer whole.
std::ostream& StdoutStream();
std::ostream& StderrStream();

// Makes a reader that has gone away (a closed pipe) a failure to write like any other, kept and reported
// as above, rather than a signal that ends the process on the spot with nothing cleaned up (POSIX:
// SIGPIPE is ignored, so a write returns EPIPE on whichever thread makes it). Call once, at the start.
void ReportClosedPipesAsWriteFailures();

// Makes sure the three standard streams are open before the run opens anything else: one left closed by
// whoever started the program would otherwise be the number the next file opened gets, and what is printed
// would go into that file (a package being written). A closed one is opened on the null device. Call first.
Result<> ReserveStandardStreams();

enum class StandardStream { kOutput, kError };

// The host's part: writes all of the text to the stream, or says why it could not.
Result<> WriteToStandardStream(StandardStream stream, std::string_view text);

}  // namespace util

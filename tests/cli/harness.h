// Helpers for tests that run the real ostrel binary: run it, and lay out the files it works on.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/files.h"
#include "testing/scratch_dir.h"

namespace cli {

struct Outcome {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
  int status = -1;  // exit status; 128 + the signal number when a signal ended the program

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Readable failures: the three parts, each quoted.
void PrintTo(const Outcome& outcome, std::ostream* os);

// Runs ostrel with the arguments (not the program name) in the working directory (the test's own when
// empty), with no standard input; waits for it to end. Inside a TEST body write cli::Run: the test's own
// Run member hides it.
Outcome Run(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory = {});

// The same for any program, given by a path that the host can start.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& workingDirectory = {});

// Which of ostrel's output streams a test leaves without a reader.
enum class GoneReader { kOutput, kError, kBoth };

// Runs ostrel as Run does, with the streams that gone names on a pipe whose reader has gone before the
// program starts (as after `| head -c0`) and its temporary directory set to tmp; those streams read as
// empty.
Outcome RunWithReaderGone(GoneReader gone, const std::vector<std::string>& args,
                          const std::filesystem::path& workingDirectory, const std::filesystem::path& tmp);

#ifdef _WIN32
// Windows: ostrel with its arguments in UTF-16 as given, which may hold what no UTF-8 text can (a lone
// surrogate).
Outcome RunWide(const std::vector<std::wstring>& args, const std::filesystem::path& workingDirectory = {});

// Windows: ostrel with a standard output that takes no writes (a handle opened for reading only); its
// standard error and status are captured.
Outcome RunWithUnwritableOutput(const std::vector<std::string>& args,
                                const std::filesystem::path& workingDirectory = {});

// Windows: ostrel as Run starts it, with TMP and TEMP, where the system looks its temporary directory up,
// naming tmp.
Outcome RunWithTemporaryDirectory(const std::vector<std::string>& args, const std::filesystem::path& workingDirectory,
                                  const std::filesystem::path& tmp);
#endif

// The ostrel binary under test, as a path that the host can start.
std::string BinaryPath();

// A path from the build system made startable on the host (a cross build names its programs by the
// build machine's paths).
std::string HostPath(const std::string& builtPath);

// The scratch directories and file helpers every test uses.
using test_support::ReadFile;
using test_support::ScratchDir;
using test_support::WriteTree;

}  // namespace cli

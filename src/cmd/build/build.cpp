// The build command: checks a project directory and packs it into <appname>.ozb.
#include "cmd/build/build.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cmd/build/checks.h"
#include "cmd/build/environment.h"
#include "cmd/build/pack_error.h"
#include "cmd/build/progress.h"
#include "cmd/build/packer.h"
#include "cmd/build/terminal.h"
#include "cmd/version.h"
#include "util/exception_text.h"
#include "util/format.h"
#include "util/output.h"
#include "util/text.h"
#include "vardopack/verify.h"
#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/cleanup/system_temp_dir.h"
#include "vardoutil/cleanup/unique_entry.h"
#include "vardoutil/fs/absolute_path.h"
#include "vardoutil/fs/byte_progress.h"
#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/locate.h"
#include "vardoutil/fs/path_text.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

// The first names are the next milliseconds after the build's start; this many builds started within one
// second of each other would be a machine in trouble. Anyone may take those names ahead of the clock in a
// shared temporary directory, so the build goes on with numbers drawn from a range that no file system can
// fill: only one that calls every name taken runs through them all.
constexpr std::uint64_t kClockNames = 1000;
constexpr std::uint64_t kRandomNames = 1000;
constexpr std::uint64_t kRandomRange = std::uint64_t{1} << 63;

// A failure names the project's files, whose names may hold control characters: printed raw, they could
// write over the lines a user reads.
std::string failureLine(std::string_view message) { return "Packing failed. " + util::EscapeControls(message); }

// Before the progress line exists.
void printFailure(const std::string& message) { util::WriteStdout(failureLine(message) + "\n"); }

void printFailure(ProgressLine& line, const std::string& message) { line.Print(failureLine(message) + "\n"); }

std::optional<fs::path> projectPath(const std::string& directory) {
  auto path = vardoutil::AbsolutePath(vardoutil::PathFromText(directory));
  if (!path) return std::nullopt;
  return *std::move(path);
}

// The build's private directory, where what the checks read and the package takes besides app.tgz is
// copied: a new directory in the system's temporary directory, removed with everything in it however the
// build ends. The temporary directory is shared with every other user, so the directory is made by us, for
// us alone, or not at all; a name already taken, by a concurrent build or anyone else, is passed over.
util::Result<vardoutil::RemoveOnExit> createStagingDir(fs::path& tried) {
  const auto temp = vardoutil::SystemTempDir();
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  if (!temp) {
    tried = util::Format("%s.%d", kProgramName, now);
    return util::Fail(temp.error());
  }
  const auto nameFor = [&](std::uint64_t attempt) {
    const std::int64_t number = attempt < kClockNames ? now + static_cast<std::int64_t>(attempt)
                                                      : static_cast<std::int64_t>(vardoutil::RandomBelow(kRandomRange));
    tried = *temp / vardoutil::PathFromText(util::Format("%s.%d", kProgramName, number));
    return tried;
  };
  TRY_ASSIGN(vardoutil::RemoveOnExit staging, vardoutil::MakeUniqueEntry(nameFor, kClockNames + kRandomNames,
                                                                        vardoutil::CreatePrivateDir));
  if (!staging.Owns()) return util::Fail("too many names taken");
  return staging;
}

// Where a failure of the checks is printed: after "Verifying files...", or also after "Packing in progress..."
// for those of app.tgz's assembly; and whether its message is worded for the build.
struct CheckFailure {
  util::Error error;
  bool assembly = false;
  bool worded = true;
};

// The checks, in their order, on what the staging directory holds: they all run before the payload is read.
std::optional<CheckFailure> runChecks(const fs::path& staging, Packer& packer,
                                      std::optional<vardopack::Manifest>& checked) {
  auto manifest = vardopack::VerifyFiles(staging);
  if (!manifest) return CheckFailure{manifest.error()};
  if (auto i18n = checkI18n(staging); !i18n) return CheckFailure{i18n.error(), false, false};
  if (auto ids = checkEntryIDs(staging, *manifest); !ids) return CheckFailure{ids.error(), false, false};
  if (auto assembly = packer.CheckAppTgz(*manifest); !assembly) return CheckFailure{assembly.error(), true};
  checked = std::move(*manifest);
  return std::nullopt;
}

void printReadFailure(ProgressLine& line, const fs::path& project, const fs::path& staging, const util::Error& error) {
  // This one failure line has always ended without a line break; kept so for what reads the output.
  line.Print(failureLine(util::Format("Copy pack %s to tmp dir %s error : %w", vardoutil::PathText(project),
                                      vardoutil::PathText(staging), error)));
}

void printCheckFailure(ProgressLine& line, const CheckFailure& failure) {
  line.Print("Verifying files...\n");
  if (failure.assembly) line.Print("Packing in progress...\n");
  printFailure(line, failure.worded ? formatPackError(failure.error) : failure.error.Message());
}

// The project read as the steps have it (the copy, then the checks, then the package), in the order that
// costs least: what the checks look at first, the payload only once they pass. What is printed is what the
// steps' order gives: a failure to read the project, wherever it lies, comes before any check's.
bool readCheckAndPack(const fs::path& project, const fs::path& staging, ProgressLine& line, Packer& packer) {
  vardoutil::ByteProgress* read = line.Begin(Phase::kRead);
  auto planned = packer.Plan();
  if (planned && read) read->total = packer.BytesToRead();
  if (planned) planned = packer.Stage(read);
  if (!planned && !vardoutil::IsLinkFault(planned.error())) {
    printReadFailure(line, project, staging, planned.error());
    return false;
  }
  std::optional<vardopack::Manifest> manifest;
  std::optional<CheckFailure> failure;
  try {
    failure = planned ? runChecks(staging, packer, manifest)
                      : CheckFailure{planned.error()};
  } catch (...) {
    // Running out of memory in a check is a failure of the verification.
    line.Print("Verifying files...\n");
    throw;
  }
  const util::Result<> payload = failure ? packer.VisitPayload() : packer.StreamPayload(read);
  if (!payload) {
    printReadFailure(line, project, staging, payload.error());
    return false;
  }
  if (failure) {
    printCheckFailure(line, *failure);
    return false;
  }
  line.Print("Verifying files...\n");
  line.Print("Packing in progress...\n");
  const auto package = packer.Pack(*manifest);
  if (!package) {
    printFailure(line, formatPackError(package.error()));
    return false;
  }
  line.Print(util::Format("Packing successfully. The output file %s can be found in the working directory.\n",
                          *package));
  return true;
}

// From the project directory to the package; the staging directory goes when this returns or throws.
bool buildPackage(const fs::path& project, ProgressLine& line, std::optional<std::int64_t> mtimeCeiling) {
  fs::path tried;
  const auto staging = createStagingDir(tried);
  if (!staging) {
    printFailure(line, util::Format("Create tmp dir %s error : %w", vardoutil::PathText(tried), staging.error()));
    return false;
  }
  std::error_code error;
  const fs::path working = fs::current_path(error);
  if (error) {
    printFailure(line, util::Format("Get current directory error : %s", util::ReasonText(error.message())));
    return false;
  }
  Packer packer(project, staging->Path(), working, {.mtimeCeiling = mtimeCeiling, .progress = &line});
  return readCheckAndPack(project, staging->Path(), line, packer);
}

}  // namespace

bool run(const Command& command, const std::vector<std::string>& args) {
  std::string directory = command.TextFlag("directory");
  if (!args.empty()) {
    if (args.front() == "help") {
      command.PrintHelp();
      return true;
    }
    if (directory == ".") directory = args.front();
  }
  if (directory.empty()) {
    printFailure("Directory is not set, please set it with -d or --directory");
    return false;
  }
  const std::optional<fs::path> project = projectPath(directory);
  if (!project) {
    printFailure(util::Format("Directory %s invalid, please set it with -d or --directory", directory));
    return false;
  }
  const auto sourceDateEpoch = ParseSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
  if (!sourceDateEpoch) {
    printFailure(sourceDateEpoch.error().Message());
    return false;
  }
  ProgressLine line(StderrIsTerminal(), ProgressDelay(std::getenv("OSTREL_PROGRESS_DELAY_MS")));
  try {
    return buildPackage(*project, line, *sourceDateEpoch);
  } catch (...) {
    // Running out of memory, most likely. What the build made went while the exception passed its owners.
    printFailure(line, util::Format("Build error : %s", util::CurrentExceptionReason()));
    return false;
  }
}

}  // namespace cmd::build

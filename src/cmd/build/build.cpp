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
#include "cmd/build/pack.h"
#include "cmd/build/pack_error.h"
#include "cmd/build/progress.h"
#include "cmd/build/streamed.h"
#include "cmd/build/terminal.h"
#include "cmd/version.h"
#include "util/exception_text.h"
#include "util/format.h"
#include "util/output.h"
#include "util/text.h"
#include "vardopack/verify.h"
#include "vardoutil/cleanup/remove_on_exit.h"
#include "vardoutil/cleanup/unique_entry.h"
#include "vardoutil/fs/absolute_path.h"
#include "vardoutil/fs/byte_progress.h"
#include "vardoutil/fs/copy_dir.h"
#include "vardoutil/fs/create_new.h"
#include "vardoutil/fs/path_text.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

// Names are the next milliseconds after the build's start; this many builds started within one second
// of each other would be a machine in trouble.
constexpr std::uint64_t kStagingAttempts = 1000;

// Before the progress line exists.
void printFailure(const std::string& message) { util::WriteStdout("Packing failed. " + message + "\n"); }

void printFailure(ProgressLine& line, const std::string& message) { line.Print("Packing failed. " + message + "\n"); }

std::optional<fs::path> projectPath(const std::string& directory) {
  auto path = vardoutil::AbsolutePath(vardoutil::PathFromText(directory));
  if (!path) return std::nullopt;
  return *std::move(path);
}

// The build's private copy of the project: a new directory in the system's temporary directory, removed
// with everything in it however the build ends. The temporary directory is shared with every other
// user, so the directory is made by us, for us alone, or not at all; a name already taken, by a
// concurrent build or anyone else, is passed over.
util::Result<vardoutil::RemoveOnExit> createStagingDir(fs::path& tried) {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  if (error) {
    tried = util::Format("%s.%d", kProgramName, now);
    return util::Fail(util::ReasonText(error.message()));
  }
  const auto nameFor = [&](std::uint64_t attempt) {
    tried = temp / vardoutil::PathFromText(util::Format("%s.%d", kProgramName, now + static_cast<std::int64_t>(attempt)));
    return tried;
  };
  TRY_ASSIGN(vardoutil::RemoveOnExit staging, vardoutil::MakeUniqueEntry(nameFor, kStagingAttempts,
                                                                        vardoutil::CreatePrivateDir));
  if (!staging.Owns()) return util::Fail("too many names taken");
  return staging;
}

// The steps after the copy, each printing what it found; false after the first failure. A streamed build
// has written app.tgz already and finishes the package it began.
bool verifyAndPack(const fs::path& staging, const fs::path& working, ProgressLine& line,
                   std::optional<std::int64_t> mtimeCeiling, StreamedBuild* streamed) {
  line.Print("Verifying files...\n");
  auto manifest = vardopack::VerifyFiles(staging);
  if (!manifest) {
    printFailure(line, formatPackError(manifest.error()));
    return false;
  }
  if (auto checked = checkI18n(staging); !checked) {
    printFailure(line, checked.error().Message());
    return false;
  }
  if (auto checked = checkEntryIDs(staging, *manifest); !checked) {
    printFailure(line, checked.error().Message());
    return false;
  }
  line.Print("Packing in progress...\n");
  const PackSettings settings{.mtimeCeiling = mtimeCeiling, .progress = &line};
  const PackReport report = streamed ? streamed->Pack(*manifest, staging) : pack(*manifest, staging, working, settings);
  if (report.keptExistingAppTgz) line.Print("app.tgz exist, no need compress it, go ahead\n");
  if (!report.package) {
    printFailure(line, formatPackError(report.package.error()));
    return false;
  }
  line.Print(util::Format("Packing successfully. The output file %s can be found in the working directory.\n",
                          *report.package));
  return true;
}

// The project copied into the staging directory, or through the streamed build, counted for the progress
// line when it is drawn.
util::Result<> copyProject(const fs::path& project, const fs::path& staging, ProgressLine& line,
                           StreamedBuild* streamed) {
  vardoutil::ByteProgress* copied = line.Begin(Phase::kCopy);
  if (copied) copied->total = vardoutil::RegularFileBytes({project});
  if (streamed) return vardoutil::CopyDirRouted(project, staging, copied, *streamed);
  return vardoutil::CopyDir(project, staging, copied);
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
  const std::unique_ptr<StreamedBuild> streamed =
      StreamedBuild::Plan(project, staging->Path(), working, {.mtimeCeiling = mtimeCeiling, .progress = &line});
  if (auto copied = copyProject(project, staging->Path(), line, streamed.get()); !copied) {
    // This one failure line has always ended without a line break; kept so for what reads the output.
    line.Print(util::Format("Packing failed. Copy pack %s to tmp dir %s error : %w", vardoutil::PathText(project),
                            vardoutil::PathText(staging->Path()), copied.error()));
    return false;
  }
  return verifyAndPack(staging->Path(), working, line, mtimeCeiling, streamed.get());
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

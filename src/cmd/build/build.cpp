// The build command: checks a project directory and packs it into <appname>.ozb.
#include "cmd/build/build.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cmd/build/checks.h"
#include "cmd/build/copy_dir.h"
#include "cmd/build/pack.h"
#include "cmd/build/pack_error.h"
#include "util/exception_text.h"
#include "util/format.h"
#include "util/text.h"
#include "vardopack/verify.h"
#include "vardoutil/exclusive.h"
#include "vardoutil/interrupt.h"
#include "vardoutil/path_text.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

void print(const std::string& text) { std::fputs(text.c_str(), stdout); }

void printFailure(const std::string& message) { print("Packing failed. " + message + "\n"); }

std::optional<fs::path> projectPath(const std::string& directory) {
  std::error_code error;
  const fs::path path = fs::absolute(vardoutil::PathFromText(directory), error);
  if (error) return std::nullopt;
  return vardoutil::CleanPath(path);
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
    tried = util::Format("ostrel.%d", now);
    return util::Fail(util::ReasonText(error.message()));
  }
  for (auto stamp = now;; ++stamp) {
    tried = temp / vardoutil::PathFromText(util::Format("%s.%d", "ostrel", stamp));
    TRY_ASSIGN(vardoutil::RemoveOnExit staging,
               vardoutil::RemoveOnExit::Make(tried, [&] { return vardoutil::CreatePrivateDir(tried); }));
    if (staging.Owns()) return staging;
  }
}

// The steps after the copy, each printing what it found; false after the first failure.
bool verifyAndPack(const fs::path& staging, const fs::path& working) {
  print("Verifying files...\n");
  auto manifest = vardopack::VerifyFiles(staging);
  if (!manifest) {
    printFailure(formatPackError(manifest.error()));
    return false;
  }
  if (auto checked = checkI18n(staging); !checked) {
    printFailure(checked.error().Message());
    return false;
  }
  if (auto checked = checkEntryIDs(staging, *manifest); !checked) {
    printFailure(checked.error().Message());
    return false;
  }
  print("Packing in progress...\n");
  const PackReport report = pack(*manifest, staging, working);
  if (report.keptExistingAppTgz) print("app.tgz exist, no need compress it, go ahead\n");
  if (!report.package) {
    printFailure(formatPackError(report.package.error()));
    return false;
  }
  print(util::Format("Packing successfully. The output file %s can be found in the working directory.\n",
                     *report.package));
  return true;
}

// From the project directory to the package; the staging directory goes when this returns or throws.
bool buildPackage(const fs::path& project) {
  fs::path tried;
  const auto staging = createStagingDir(tried);
  if (!staging) {
    printFailure(util::Format("Create tmp dir %s error : %w", vardoutil::PathText(tried), staging.error()));
    return false;
  }
  std::error_code error;
  const fs::path working = fs::current_path(error);
  if (error) {
    printFailure(util::Format("Get current directory error : %s", util::ReasonText(error.message())));
    return false;
  }
  if (auto copied = CopyDir(project, staging->Path()); !copied) {
    // This one failure line has always ended without a line break; kept so for what reads the output.
    print(util::Format("Packing failed. Copy pack %s to tmp dir %s error : %w", vardoutil::PathText(project),
                       vardoutil::PathText(staging->Path()), copied.error()));
    return false;
  }
  return verifyAndPack(staging->Path(), working);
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
  try {
    return buildPackage(*project);
  } catch (...) {
    // Running out of memory, most likely. What the build made went while the exception passed its owners.
    printFailure(util::Format("Build error : %s", util::CurrentExceptionReason()));
    return false;
  }
}

}  // namespace cmd::build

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
#include "util/format.h"
#include "util/text.h"
#include "vardopack/verify.h"
#include "vardoutil/exclusive.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

void print(const std::string& text) { std::fputs(text.c_str(), stdout); }

void printFailure(const std::string& message) { print("Packing failed. " + message + "\n"); }

std::optional<fs::path> projectPath(const std::string& directory) {
  std::error_code error;
  fs::path path = fs::absolute(fs::path(directory), error);
  if (error) return std::nullopt;
  path = path.lexically_normal();
  if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
  return path;
}

// The temporary directory is shared with every other user: the staging directory is made by us, for us
// alone, or not at all. A name already taken, by a concurrent build or anyone else, is passed over.
util::Result<fs::path> createStagingDir(fs::path& tried) {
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
    tried = temp / util::Format("%s.%d", "ostrel", stamp);
    TRY_ASSIGN(const bool created, vardoutil::CreatePrivateDir(tried));
    if (created) return tried;
  }
}

// Steps after the copy; the staging directory is removed by the caller whatever happens here.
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
  if (auto packed = pack(*manifest, staging, working); !packed) {
    printFailure(formatPackError(packed.error()));
    return false;
  }
  return true;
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
  fs::path staging;
  if (auto created = createStagingDir(staging); !created) {
    printFailure(util::Format("Create tmp dir %s error : %w", staging.string(), created.error()));
    return false;
  }
  std::error_code error;
  const fs::path working = fs::current_path(error);
  if (error) {
    vardoutil::RemoveTree(staging);
    printFailure(util::Format("Get current directory error : %s", util::ReasonText(error.message())));
    return false;
  }
  if (auto copied = CopyDir(*project, staging); !copied) {
    vardoutil::RemoveTree(staging);
    print(util::Format("Packing failed. Copy pack %s to tmp dir %s error : %w", project->string(), staging.string(),
                       copied.error()));
    return false;
  }
  const bool packed = verifyAndPack(staging, working);
  vardoutil::RemoveTree(staging);
  return packed;
}

}  // namespace cmd::build

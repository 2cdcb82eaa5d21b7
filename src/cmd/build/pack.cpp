// The last step of a build: the inner archive, then <appname>.ozb in the output directory.
#include "cmd/build/pack.h"

#include <random>
#include <string>
#include <vector>

#include "util/format.h"
#include "vardopack/app_tgz.h"
#include "vardoutil/compress.h"
#include "vardoutil/exclusive.h"
#include "vardoutil/fs.h"
#include "vardoutil/interrupt.h"
#include "vardoutil/path_text.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

// The package's top-level members, in the order they are stored.
constexpr const char* kPackageMembers[] = {"app.tgz",      "LICENSE",  "cmd",    "config", "ICON.PNG",
                                           "ICON_256.PNG", "manifest", "wizard", "i18n"};

// A new file beside the package, <package>.<n>.tmp, so that two builds writing the same package cannot
// interleave their bytes. It goes again unless it becomes the package.
util::Result<vardoutil::RemoveOnExit> createTempBeside(const fs::path& target) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path candidate = target;
    candidate += "." + std::to_string(random() % 1000000000ULL) + ".tmp";
    TRY_ASSIGN(vardoutil::RemoveOnExit temp,
               vardoutil::RemoveOnExit::Make(candidate, [&] { return vardoutil::CreateNewFile(candidate); }));
    if (temp.Owns()) return temp;
  }
  return util::Fail(util::Format("open %s: too many names taken", vardoutil::PathText(target)));
}

// Written in full and to the disk before it takes the package's name, so that a failed, interrupted or
// crashed build leaves the previous package or the new one, never a part of either.
util::Result<> writePackage(const fs::path& output, const std::vector<fs::path>& members,
                            const vardoutil::TgzWriteOptions& options) {
  TRY_ASSIGN(vardoutil::RemoveOnExit temp, createTempBeside(output));
  TRY(vardoutil::CompressMultipleToTgz(temp.Path(), members, options));
  TRY(vardoutil::SyncFile(temp.Path()));
  TRY(temp.Keep([&] { return vardoutil::RenameReplacing(temp.Path(), output); }));
  return vardoutil::SyncDirectory(output.parent_path());
}

vardoutil::TgzWriteOptions archiveOptions(const PackSettings& settings, Phase phase) {
  return {.mtimeCeiling = settings.mtimeCeiling,
          .progress = settings.progress ? settings.progress->Begin(phase) : nullptr};
}

}  // namespace

PackReport pack(vardopack::Manifest& manifest, const fs::path& stagingDir, const fs::path& outputDir,
                const PackSettings& settings) {
  PackReport report;
  const std::string appname = manifest.Get("appname");
  const auto appTgz =
      vardopack::PackAppTgzWithDelAppTgz(manifest, stagingDir, archiveOptions(settings, Phase::kAppTgz));
  if (!appTgz) {
    report.package = std::unexpected(appTgz.error());
    return report;
  }
  report.keptExistingAppTgz = *appTgz == vardopack::AppTgzOutcome::kKeptExisting;
  // Its content is in app.tgz now; what cannot be removed goes with the staging directory.
  if (vardoutil::IsFileExist(stagingDir / "app")) (void)vardoutil::RemoveTree(stagingDir / "app");

  std::vector<fs::path> members;
  for (const char* name : kPackageMembers) {
    const fs::path member = stagingDir / vardoutil::PathFromText(name);
    if (vardoutil::IsFileExist(member)) members.push_back(member);
  }
  const std::string fileName = util::Format("%s.ozb", appname);
  const auto written = writePackage(outputDir / vardoutil::PathFromText(fileName), members,
                                    archiveOptions(settings, Phase::kPackage));
  if (!written) {
    report.package =
        util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(stagingDir), written.error()));
  } else {
    report.package = fileName;
  }
  return report;
}

}  // namespace cmd::build

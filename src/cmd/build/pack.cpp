// The last step of a build: the inner archive, then <appname>.ozb in the output directory.
#include "cmd/build/pack.h"

#include <string>

#include "util/format.h"
#include "vardopack/app_tgz.h"
#include "vardopack/package.h"
#include "vardoutil/fs/path_text.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

// Calling this has an effect when a progress line is set: it begins the given phase, so each call
// belongs directly before the archive it describes.
vardoutil::TgzWriteOptions archiveOptions(const PackSettings& settings, Phase phase) {
  return {.mtimeCeiling = settings.mtimeCeiling,
          .progress = settings.progress ? settings.progress->Begin(phase) : nullptr};
}

}  // namespace

PackReport pack(vardopack::Manifest& manifest, const fs::path& stagingDir, const fs::path& outputDir,
                const PackSettings& settings) {
  PackReport report;
  // Read before the manifest is passed on by mutable reference, so the package is named from the
  // manifest as it was given.
  const std::string appname = manifest.Get("appname");
  const auto appTgz =
      vardopack::PackAppTgzWithDelAppTgz(manifest, stagingDir, archiveOptions(settings, Phase::kAppTgz));
  // Without app.tgz there is no package to write: the error goes back unchanged, and the package
  // phase never begins.
  if (!appTgz) {
    report.package = std::unexpected(appTgz.error());
    return report;
  }
  report.keptExistingAppTgz = *appTgz == vardopack::AppTgzOutcome::kKeptExisting;
  const std::string fileName = util::Format("%s.ozb", appname);
  const auto written = vardopack::WritePackage(stagingDir, outputDir / vardoutil::PathFromText(fileName),
                                               archiveOptions(settings, Phase::kPackage));
  if (!written) {
    // Names the staging directory that was being compressed; the cause stays wrapped inside.
    report.package =
        util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(stagingDir), written.error()));
  } else {
    report.package = fileName;
  }
  return report;
}

}  // namespace cmd::build

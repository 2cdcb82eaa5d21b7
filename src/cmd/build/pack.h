// The last step of a build: the inner archive, then <appname>.ozb in the output directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cmd/build/progress.h"
#include "util/error.h"
#include "vardopack/manifest.h"

namespace cmd::build {

// What pack did, for the handler to report.
struct PackReport {
  // The project brought its own app.tgz, which went into the package as it was.
  bool keptExistingAppTgz = false;
  // The package's file name (without a directory), or why it was not written.
  util::Result<std::string> package;
};

struct PackSettings {
  // SOURCE_DATE_EPOCH: no later modification time goes into either archive.
  std::optional<std::int64_t> mtimeCeiling{};
  // Told when app.tgz and the package begin, and fed their bytes.
  ProgressLine* progress = nullptr;
};

// Builds app.tgz in the staged project and writes <appname>.ozb into outputDir, replacing an existing
// package only once the new one is complete and on disk. Prints nothing.
PackReport pack(vardopack::Manifest& manifest, const std::filesystem::path& stagingDir,
                const std::filesystem::path& outputDir, const PackSettings& settings = {});

}  // namespace cmd::build

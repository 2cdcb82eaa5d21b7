// The last step of a build: the inner archive, then <appname>.ozb in the output directory.
#pragma once

#include <filesystem>
#include <string>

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

// Builds app.tgz in the staged project and writes <appname>.ozb into outputDir, replacing an existing
// package only once the new one is complete and on disk. Prints nothing.
PackReport pack(vardopack::Manifest& manifest, const std::filesystem::path& stagingDir,
                const std::filesystem::path& outputDir);

}  // namespace cmd::build

// The last step of a build: the inner archive, then <appname>.ozb in the output directory.
#pragma once

#include <filesystem>

#include "util/error.h"
#include "vardopack/manifest.h"

namespace cmd::build {

// Builds app.tgz in the staged project and writes <appname>.ozb into outputDir, replacing an existing
// package only once the new one is complete. Prints the success line itself.
util::Result<> pack(vardopack::Manifest& manifest, const std::filesystem::path& stagingDir,
                    const std::filesystem::path& outputDir);

}  // namespace cmd::build

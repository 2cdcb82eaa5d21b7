// Building the inner archive app.tgz of a staged project and recording its digest in the manifest.
#pragma once

#include <filesystem>

#include "util/error.h"
#include "vardopack/manifest.h"
#include "vardoutil/tgz/compress.h"

namespace vardopack {

enum class AppTgzOutcome {
  kBuilt,         // app.tgz was written from the project and its digest saved in the manifest
  kKeptExisting,  // an app.tgz that could not be removed was checked and kept as it is
};

// Discards an app.tgz the project ships and builds one as PackAppTgz does; a shipped one that cannot be
// removed is kept as PackAppTgz keeps one.
util::Result<AppTgzOutcome> PackAppTgzWithDelAppTgz(Manifest& manifest, const std::filesystem::path& projectDir,
                                                    const vardoutil::TgzWriteOptions& options = {});

// Archives app/ (or bin/), config/ and the UI directories into projectDir/app.tgz, removes what it archived
// except config/, and stores the archive's MD5 under checksum, saving the manifest when that changed.
// options go to the archive writer.
util::Result<AppTgzOutcome> PackAppTgz(Manifest& manifest, const std::filesystem::path& projectDir,
                                       const vardoutil::TgzWriteOptions& options = {});

}  // namespace vardopack

// Building the inner archive app.tgz while the payload is read, and recording its digest in the manifest.
#include "vardopack/app_tgz.h"

#include <algorithm>
#include <string>

#include "util/format.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/tgz/staged_tar.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;

// Called by Finish only once the archive is complete, since it stores whatever digest it is given.
util::Result<> recordChecksum(Manifest& manifest, const fs::path& appTgz, const std::string& digest) {
  // An empty digest would go into the package as if it were one; the installer could never verify it.
  if (digest.empty()) return util::Fail(util::Format("get checksum of file %s failed", vardoutil::PathText(appTgz)));
  if (manifest.Get("checksum") == digest) return {};
  manifest.Set("checksum", digest);
  if (auto saved = manifest.SaveToFile(); !saved) {
    return util::Fail(
        util::Format("save manifest file %s failed: %w", vardoutil::PathText(manifest.File()), saved.error()));
  }
  return {};
}

}  // namespace

// The writers form a chain: tar_ writes into gzip_, gzip_ into digest_, and digest_ passes the
// bytes on to out. Fields are built in declaration order, so each must stay declared after the one
// it writes to. options_ is a reference, so the caller's options must outlive the stream.
AppTgzStream::AppTgzStream(util::ByteSink& out, const vardoutil::TgzWriteOptions& options)
    : options_(options), digest_(out), gzip_(digest_, options.gzip), tar_(gzip_) {}

// The first failure wins; a later one is usually its consequence and is dropped.
void AppTgzStream::keep(util::Result<> step) {
  if (state_ && !step) state_ = std::move(step);
}

util::Result<> AppTgzStream::Entry(const vardoutil::WalkedEntry& entry) {
  if (!state_) return {};
  const std::int64_t now = vardoutil::NowSeconds();
  // The time is the moment of reading, cut to the ceiling if one is set: with a ceiling of 1000, a
  // clock at 5000 gives 1000 and a clock at 900 gives 900.
  keep(tar_.WriteHeader({.name = entry.path, .type = vardoutil::TarTypeOf(entry.kind), .mode = entry.mode, .size = entry.size,
                         .mtime = options_.mtimeCeiling ? std::min(now, *options_.mtimeCeiling) : now,
                         .linkTarget = entry.linkTarget}));
  return {};
}

util::Result<> AppTgzStream::Contents(std::string_view bytes) {
  if (state_) keep(tar_.Write(bytes));
  return {};
}

void AppTgzStream::AddStaged(const fs::path& stagingDir, const vardoutil::StagedTree& tree, std::string_view name) {
  if (state_) keep(vardoutil::WriteStagedTree(tar_, stagingDir, tree, name, options_));
}

void AppTgzStream::AddMissing(util::Error error) { keep(util::Fail(std::move(error))); }

util::Result<> AppTgzStream::Finish(Manifest& manifest, const fs::path& stagingDir) {
  const fs::path appTgz = stagingDir / "app.tgz";
  // The order matters: the tar trailer still has to pass through gzip, and the end of the gzip
  // stream is part of the digest, so HexDigest is read only after both are closed.
  keep(tar_.Close());
  keep(gzip_.Close());
  if (!state_) {
    return util::Fail(util::Format("compress %s file error : %w", vardoutil::PathText(appTgz), state_.error()));
  }
  return recordChecksum(manifest, appTgz, digest_.HexDigest());
}

}  // namespace vardopack

// The inner archive app.tgz, written while the payload is read, and its digest recorded in the manifest.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/byte_sink.h"
#include "util/error.h"
#include "vardopack/manifest.h"
#include "vardopkg/compress/md5.h"
#include "vardoutil/fs/staged_tree.h"
#include "vardoutil/fs/walk.h"
#include "vardoutil/tgz/compress.h"
#include "vardoutil/tgz/gzip_writer.h"
#include "vardoutil/tgz/tar_writer.h"

namespace vardopack {

// app.tgz: the payload's entries (those of app/, or bin itself) as the walk hands them over, then the members
// the project's top gives it (config, the UI directories named by desktop_uidir that the payload does not
// hold) from the staging directory, compressed into out and digested on the way.
class AppTgzStream final : public vardoutil::WalkSink {
 public:
  // out must take every byte it is given (it keeps its own failures).
  AppTgzStream(util::ByteSink& out, const vardoutil::TgzWriteOptions& options);

  // The payload. The entry's path is its name in app.tgz; its time is when it was read. Never fails: a
  // failure of the archive is kept for Finish, and nothing more is written after it.
  util::Result<> Entry(const vardoutil::WalkedEntry& entry) override;
  util::Result<> Contents(std::string_view bytes) override;

  // A member from the staging directory, stored under name; or the failure of one that is not there.
  void AddStaged(const std::filesystem::path& stagingDir, const vardoutil::StagedTree& tree, std::string_view name);
  void AddMissing(util::Error error);

  // Ends the archive ("compress <stagingDir>/app.tgz file error : ..." for its first failure) and records its
  // digest in the manifest, which is saved when it changed.
  util::Result<> Finish(Manifest& manifest, const std::filesystem::path& stagingDir);

 private:
  void keep(util::Result<> step);

  const vardoutil::TgzWriteOptions& options_;
  vardopkg::compress::Md5Sink digest_;
  vardoutil::GzipWriter gzip_;
  vardoutil::TarWriter tar_;
  util::Result<> state_;
};

}  // namespace vardopack

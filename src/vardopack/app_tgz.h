// Building the inner archive app.tgz of a staged project and recording its digest in the manifest.
#pragma once

#include <filesystem>
#include <vector>
#include <string>
#include <string_view>

#include "util/byte_sink.h"
#include "util/error.h"
#include "vardopack/manifest.h"
#include "vardopkg/compress/md5.h"
#include "vardoutil/fs/copy_dir.h"
#include "vardoutil/tgz/compress.h"
#include "vardoutil/tgz/gzip_writer.h"
#include "vardoutil/tgz/tar_writer.h"

namespace vardopack {

// app.tgz, written while the project is read: the payload's entries (those of app/, or bin/ itself) come
// in as the walk hands them over and go, compressed, into out, digested on the way; Finish adds the
// members that were not handed over from the staged project. Its members, in order: each entry of app/
// (or bin, when there is no app/), config, then each UI directory named by desktop_uidir not yet there.
class AppTgzStream {
 public:
  // What the walk hands over: app/'s entries, bin/ with what is below it, or nothing (the payload is then
  // read from the staged project).
  enum class Payload { kAppEntries, kBin, kNone };

  // out must take every byte it is given (it keeps its own failures).
  AppTgzStream(util::ByteSink& out, Payload payload, const vardoutil::TgzWriteOptions& options);

  // entry.path is the entry's name in app.tgz; mtime: when it was read. A failure is kept for Finish, and
  // nothing more is written after it.
  void Add(const vardoutil::HandedEntry& entry, std::int64_t mtime);
  void Contents(std::string_view bytes);

  // With the checked project staged in projectDir: the members not handed over (app/ is listed there
  // unless its entries were handed over; a failure to list it is returned as it is), the UI check, the
  // end of the archive ("compress <projectDir>/app.tgz file error : ..." for any failure of the archive,
  // the first one kept), and the digest recorded in the manifest, which is saved when it changed.
  util::Result<> Finish(Manifest& manifest, const std::filesystem::path& projectDir);

 private:
  void keep(util::Result<> step);

  Payload payload_;
  const vardoutil::TgzWriteOptions& options_;
  vardopkg::compress::Md5Sink digest_;
  vardoutil::GzipWriter gzip_;
  vardoutil::TarWriter tar_;
  std::vector<std::string> handed_;  // the members handed over, by name
  util::Result<> state_;
};

}  // namespace vardopack

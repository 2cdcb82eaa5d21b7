// Building the inner archive app.tgz of a staged project and recording its digest in the manifest.
#pragma once

#include <filesystem>
#include <set>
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

// app.tgz written while the project is read: app/'s entries come in as a routed copy hands them over and
// go, compressed, into out, digested on the way; Finish adds the rest as PackAppTgz would.
class AppTgzStream {
 public:
  // out must take every byte it is given (it keeps its own failures).
  AppTgzStream(util::ByteSink& out, const vardoutil::TgzWriteOptions& options);

  // mtime: when the entry would have been copied. A failure is kept for Finish, and nothing more is
  // written after it.
  void Add(const vardoutil::HandedEntry& entry, std::int64_t mtime);
  void Contents(std::string_view bytes);

  // With the project staged in projectDir (app/ holding only what the UI checks read), the steps of
  // PackAppTgz after app/'s entries: the UI check, config/ and the UI directories app/ did not list, the
  // end of the archive ("compress <projectDir>/app.tgz file error : ..." for any failure of the archive,
  // the first one kept), and the digest recorded in the manifest.
  util::Result<> Finish(Manifest& manifest, const std::filesystem::path& projectDir);

 private:
  void keep(util::Result<> step);

  const vardoutil::TgzWriteOptions& options_;
  vardopkg::compress::Md5Sink digest_;
  vardoutil::GzipWriter gzip_;
  vardoutil::TarWriter tar_;
  std::set<std::string> listed_;  // app/'s own entries
  util::Result<> state_;
};

}  // namespace vardopack

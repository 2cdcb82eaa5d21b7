// A tar stream writer over a byte sink: explicit entries, ustar headers where the values fit, a PAX
// extended header before an entry whose name, link target, size or time does not fit.
//
// Usage:
//   vardoutil::TarWriter tar(sink);                 // sink: a GzipWriter, an OsFile, a StringSink...
//   TRY(tar.WriteHeader({.name = "app/run.sh", .type = vardoutil::tar::type::kRegular,
//                        .mode = 0755, .size = text.size(), .mtime = 0}));
//   TRY(tar.Write(text));                           // exactly size bytes, in as many pieces as wanted
//   TRY(tar.WriteHeader({.name = "app", .type = vardoutil::tar::type::kDirectory, .mode = 0755}));
//   TRY(tar.Close());                               // end-of-archive marker; the sink stays open
//
// Owner and group are always 0 with empty names and device numbers 0. Names are stored as given: use "/"
// between elements and no trailing "/" on directories.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/byte_sink.h"
#include "util/error.h"
#include "vardoutil/tgz/tar_format.h"

namespace vardoutil {

struct TarEntry {
  std::string name{};
  char type = tar::type::kRegular;
  std::uint32_t mode = 0;  // permission bits plus set-user-ID, set-group-ID and sticky
  std::uint64_t size = 0;  // contents to follow; only regular files have any
  std::int64_t mtime = 0;  // seconds since 1970, may be negative
  std::string linkTarget{};  // symbolic links only
};

class TarWriter {
 public:
  explicit TarWriter(util::ByteSink& out) : out_(out) {}

  // Fails when the previous entry's contents fell short of its size.
  util::Result<> WriteHeader(const TarEntry& entry);

  // Contents of the current entry; fails rather than write beyond the size in its header.
  util::Result<> Write(std::string_view bytes);

  // Writes the end-of-archive marker (two zero blocks) unless a write to the sink failed or the last
  // entry is incomplete, both of which it reports.
  util::Result<> Close();

 private:
  util::Result<> finishEntry();
  util::Result<> put(std::string_view bytes);

  util::ByteSink& out_;
  std::string currentName_;
  std::uint64_t currentSize_ = 0;
  std::uint64_t remaining_ = 0;
  std::uint64_t padding_ = 0;
  util::Result<> sinkState_;
  bool closed_ = false;
};

// The header blocks for one entry: a PAX extended header and its records when needed, then the entry's
// own ustar header. Exposed for tests of the exact layout.
util::Result<std::string> EncodeTarHeader(const TarEntry& entry);

}  // namespace vardoutil

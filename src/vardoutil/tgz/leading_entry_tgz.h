// A gzip-compressed tar stream written in one pass whose first entry's size is known only once its
// contents are in.
//
// Usage:
//   TRY_ASSIGN(auto file, vardoutil::OsFile::Create("out.tgz"));
//   vardoutil::LeadingEntryTgz tgz(file);
//   TRY(tgz.Write(bytes));                               // the first entry's contents, in pieces
//   TRY(tgz.EndLeadingEntry({.name = "app.tgz", .mode = 0644, .mtime = t}));   // its size is counted
//   vardoutil::TarWriter tar(tgz.Rest());                // the entries after it
//   ...
//   TRY(tar.Close());
//   TRY(tgz.Close());
//   TRY(file.Close());
//
// The first entry's header block sits alone in a stored DEFLATE block at a fixed place and is written
// there when the entry ends; its contents are stored as they come, which suits contents that do not
// compress (an archive); the rest is compressed as GzipWriter compresses, and the trailer's CRC-32 joins
// the three parts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "util/byte_sink.h"
#include "util/error.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/tgz/gzip_writer.h"
#include "vardoutil/tgz/tar_writer.h"

namespace vardoutil {

class LeadingEntryTgz final : public util::ByteSink {
 public:
  explicit LeadingEntryTgz(OsFile& file, GzipOptions options = {});
  ~LeadingEntryTgz() override;
  LeadingEntryTgz(const LeadingEntryTgz&) = delete;
  LeadingEntryTgz& operator=(const LeadingEntryTgz&) = delete;

  // Contents of the first entry.
  util::Result<> Write(std::string_view bytes) override;

  // Ends the first entry, with entry.size set to the bytes written, and writes its header in its place.
  // Fails when the header needs more than one block (a long name); a size of 8 GiB or more is written in
  // base 256.
  util::Result<> EndLeadingEntry(TarEntry entry);

  // The tar stream after the first entry; only between EndLeadingEntry and Close.
  util::ByteSink& Rest() { return *rest_; }

  // Compresses what is left and writes the trailer; the file is not closed.
  util::Result<> Close();

 private:
  util::Result<> start();
  void store(std::string_view bytes);
  void endBlock();
  util::Result<> flush(bool all);

  OsFile& file_;
  GzipOptions options_;
  std::string out_;  // stored blocks not yet written
  std::size_t blockAt_ = 0;
  bool blockOpen_ = false;
  std::uint32_t crc_ = 0;  // of the contents and their padding
  std::uint64_t length_ = 0;
  bool started_ = false;
  util::Result<> state_;
  std::unique_ptr<GzipWriter> rest_;
};

}  // namespace vardoutil

/*
 * Builds tar streams and gzip members in memory. The small factories fill an Entry, Header turns
 * it into a ustar block, and Add appends block, contents and padding to bytes_. AddPax and
 * AddGnuLong go through Add as well and must come directly before the entry they describe. Raw and
 * Block append bytes as they are, which lets a test insert a damaged header. Finish closes the
 * stream, and Gzip can then compress it.
 */
#include "testing/tar_building.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>


namespace fs = std::filesystem;

namespace test_support {

namespace tar = vardoutil::tar;

Entry File(std::string name, std::string contents, std::uint32_t mode) {
  return Entry{std::move(name), tar::type::kRegular, mode, std::move(contents), ""};
}
Entry Dir(std::string name, std::uint32_t mode) { return Entry{std::move(name), tar::type::kDirectory, mode, "", ""}; }
Entry Symlink(std::string name, std::string target) {
  return Entry{std::move(name), tar::type::kSymlink, 0777, "", std::move(target)};
}
Entry HardLink(std::string name, std::string target) {
  return Entry{std::move(name), tar::type::kHardLink, 0644, "", std::move(target)};
}
Entry Typed(std::string name, char typeflag, std::string contents) {
  return Entry{std::move(name), typeflag, 0644, std::move(contents), ""};
}

tar::UstarHeader TarBuilder::Header(const Entry& entry) {
  tar::UstarHeader header{};
  // A name longer than the field is cut, and one that fills it has no closing NUL; the full name
  // then has to come from AddPax or AddGnuLong.
  std::memcpy(header.name, entry.name.data(), std::min(entry.name.size(), sizeof(header.name)));
  tar::PutOctal(header.mode, sizeof(header.mode), entry.mode);
  tar::PutOctal(header.uid, sizeof(header.uid), 0);
  tar::PutOctal(header.gid, sizeof(header.gid), 0);
  tar::PutOctal(header.size, sizeof(header.size), entry.contents.size());
  tar::PutOctal(header.mtime, sizeof(header.mtime), 0);
  header.typeflag = entry.typeflag;
  std::memcpy(header.linkname, entry.linkname.data(), std::min(entry.linkname.size(), sizeof(header.linkname)));
  std::memcpy(header.magic, tar::kUstarMagic.data(), sizeof(header.magic));
  std::memcpy(header.version, tar::kUstarVersion.data(), sizeof(header.version));
  tar::Finalize(header);
  return header;
}

TarBuilder& TarBuilder::Block(const tar::UstarHeader& header) {
  bytes_.append(reinterpret_cast<const char*>(&header), sizeof(header));
  return *this;
}

TarBuilder& TarBuilder::Add(const Entry& entry) {
  Block(Header(entry));
  bytes_ += entry.contents;
  pad();
  return *this;
}

std::string PaxRecord(std::string_view key, std::string_view value) {
  const std::string body = " " + std::string(key) + "=" + std::string(value) + "\n";
  // The length counts its own digits, so it is searched upwards. For path=a the body has 8 bytes
  // and 9 fits at once; for path=ab it has 9, where 10 fails (2 + 9 is 11) and 11 fits.
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

TarBuilder& TarBuilder::AddPax(std::initializer_list<std::pair<std::string, std::string>> records) {
  std::string text;
  for (const auto& [key, value] : records) text += PaxRecord(key, value);
  return Add(Typed("PaxHeaders/entry", tar::type::kPaxExtended, text));
}

TarBuilder& TarBuilder::AddGnuLong(char typeflag, const std::string& text) {
  // The closing NUL is part of the contents and counts in the header's size.
  return Add(Typed("././@LongLink", typeflag, text + '\0'));
}

TarBuilder& TarBuilder::Raw(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

std::string TarBuilder::Finish() {
  // Appends on each call, so call it once, after the last entry.
  bytes_.append(2 * tar::kBlockSize, '\0');
  return bytes_;
}

// The outer remainder keeps a full block from gaining another: with 512-byte blocks, 700 bytes get
// 324 more and 1024 get none.
void TarBuilder::pad() { bytes_.append((tar::kBlockSize - bytes_.size() % tar::kBlockSize) % tar::kBlockSize, '\0'); }

std::string Gzip(std::string_view data) {
  z_stream stream{};
  // Adding 16 to the window bits selects the gzip wrapper instead of zlib's.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // Sized from deflateBound so that a single deflate call with Z_FINISH can write everything.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace test_support

// Hand-made tar streams and scratch directories for the reader and extractor tests.
#include "vardoutil/extract_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "vardoutil/extract.h"
#include "vardoutil/open_file.h"

namespace fs = std::filesystem;

namespace vardoutil::testing {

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
  // A name longer than the field is cut to its width, so a test needing the whole name puts AddPax
  // or AddGnuLong before the entry.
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
  // Comes last, with the fields above in place, because a ustar checksum covers the whole header.
  tar::Finalize(header);
  return header;
}

// Appends the header alone, so a test can pass one it has altered; any contents and padding are
// then the caller's to add.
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

// The length at the front counts its own digits, so it is searched upwards until it fits. For
// path=a the rest is 8 bytes and 9 fits at once; for path=ab the rest is 9 bytes, 10 fails because
// it has two digits, and 11 fits.
std::string PaxRecord(std::string_view key, std::string_view value) {
  const std::string body = " " + std::string(key) + "=" + std::string(value) + "\n";
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

// All records go into one extended header, which in the pax format describes the entry after it,
// so call this before adding that entry.
TarBuilder& TarBuilder::AddPax(std::initializer_list<std::pair<std::string, std::string>> records) {
  std::string text;
  for (const auto& [key, value] : records) text += PaxRecord(key, value);
  return Add(Typed("PaxHeaders/entry", tar::type::kPaxExtended, text));
}

// The closing NUL is part of the contents and of the size: a name of 120 characters gives 121.
// Goes before the entry it names.
TarBuilder& TarBuilder::AddGnuLong(char typeflag, const std::string& text) {
  return Add(Typed("././@LongLink", typeflag, text + '\0'));
}

// Adds no padding. The next Add pads by the total length, so an uneven piece shifts the header
// that follows it off its block boundary.
TarBuilder& TarBuilder::Raw(std::string_view bytes) {
  bytes_ += bytes;
  return *this;
}

// Two zero blocks mark the end of a tar archive. They stay in the builder, so a second call would
// append two more.
std::string TarBuilder::Finish() {
  bytes_.append(2 * tar::kBlockSize, '\0');
  return bytes_;
}

// The outer remainder gives 0 rather than a full block when the length already fits. With 512-byte
// blocks, 700 bytes get 324 more.
void TarBuilder::pad() { bytes_.append((tar::kBlockSize - bytes_.size() % tar::kBlockSize) % tar::kBlockSize, '\0'); }

std::string Gzip(std::string_view data) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflate is called just once, so the buffer must hold the whole result; total_out then cuts it
  // to the real length.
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

ScratchDir::ScratchDir() {
  path_ = fs::temp_directory_path() / ("ostrel_extract_" + std::to_string(std::random_device{}()));
  fs::create_directories(path_);
}

// After a failed test the tree is left in place for inspection.
ScratchDir::~ScratchDir() {
  if (::testing::Test::HasFailure()) {
    std::cerr << "kept scratch directory " << path_.string() << "\n";
    return;
  }
  std::error_code ignored;
  // Extracted modes may shut the owner out, which would stop remove_all. Each directory gets its
  // bits back before the iterator moves on into it. Links are skipped because the change would
  // land on their targets.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    if (!entry.is_symlink(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, just like an empty one.
std::string ReadFile(const fs::path& path) {
  std::ostringstream out;
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

void WriteFile(const fs::path& path, std::string_view contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Reads a link's own bits, not its target's. A path with no status has perms::unknown (0xFFFF),
// which the mask turns into 07777.
std::uint32_t ModeOf(const fs::path& path) {
  std::error_code error;
  return static_cast<std::uint32_t>(fs::symlink_status(path, error).permissions()) & 07777;
}

}  // namespace vardoutil::testing

namespace vardoutil::testing {

util::Result<> ExtractBytes(std::string_view archive, const fs::path& destination) {
  const fs::path file = fs::temp_directory_path() / ("ostrel_archive_" + std::to_string(std::random_device{}()));
  WriteFile(file, archive);
  auto handle = OpenFile(file, "rb");
  std::error_code ignored;
  // Removed before the handle is checked, so both returns clean up; on POSIX the open stream still
  // reads the data.
  fs::remove(file, ignored);
  if (!handle) return util::Fail(handle.error());
  return ExtractTarGzFile(handle->get(), destination);
}

std::vector<std::string> ListTree(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    // Must be asked before is_directory, which follows links and would list a link to a directory
    // as a directory.
    if (it->is_symlink(error)) {
      out.push_back("l " + name + " -> " + fs::read_symlink(it->path(), error).generic_string());
    } else if (it->is_directory(error)) {
      out.push_back("d " + name);
    } else {
      // Long contents by length and hash, so that a failure stays readable.
      const std::string contents = ReadFile(it->path());
      out.push_back("f " + name + "=" +
                    (contents.size() <= 40 ? contents
                                           : std::to_string(contents.size()) + " bytes #" +
                                                 std::to_string(std::hash<std::string>{}(contents))));
    }
  }
  // Directory order is unspecified, so sorting makes lists comparable; the leading letter groups
  // directories, files, then links.
  std::sort(out.begin(), out.end());
  return out;
}

// Probes by making a link, since Windows may deny that right; the target need not exist.
bool CanCreateSymlinks(const fs::path& scratch) {
  std::error_code error;
  fs::create_symlink("target", scratch / "symlink-probe", error);
  if (error) return false;
  fs::remove(scratch / "symlink-probe", error);
  return true;
}

}  // namespace vardoutil::testing

/*
 * Unpacks a .tgz file and lists its entries for tests to check. ReadTgz chains ReadFile, Gunzip
 * and ReadTar. ReadTar walks the stream block by block, holding the values of a PAX header until
 * the entry after it, where they replace the ustar fields. A bad checksum, end marker or gzip
 * stream is reported as a test failure without stopping the test there.
 */
#include "testing/tar_reading.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <map>

#include "testing/files.h"
#include "vardoutil/tgz/tar_format.h"

namespace test_support {

namespace fs = std::filesystem;
namespace tar = vardoutil::tar;

std::string Gunzip(const std::string& gzip) {
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  std::string out;
  int status = Z_OK;
  // Truncated input ends the loop too: once zlib can make no progress it returns Z_BUF_ERROR,
  // which the check below reports.
  while (status == Z_OK) {
    char buffer[65536];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof(buffer) - stream.avail_out);
  }
  // zlib leaves msg null when it has no text, and a null char pointer must not be streamed.
  EXPECT_EQ(status, Z_STREAM_END) << (stream.msg ? stream.msg : "");
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the first gzip member";
  inflateEnd(&stream);
  return out;
}

namespace {

std::map<std::string, std::string> parsePax(std::string_view records) {
  std::map<std::string, std::string> values;
  while (!records.empty()) {
    const std::size_t space = records.find(' ');
    const std::size_t length = std::stoul(std::string(records.substr(0, space)));
    // Leaves out the length, the space and the final line break. In "11 path=ab\n" the space is at
    // 2, so 11 - 2 - 2 = 7 characters remain: path=ab.
    const std::string_view record = records.substr(space + 1, length - space - 2);
    // Splits at the first equals sign, so a value may contain more of them.
    const std::size_t equals = record.find('=');
    values[std::string(record.substr(0, equals))] = std::string(record.substr(equals + 1));
    // Steps by the stated length and not to the next line break, since a value may hold line
    // breaks.
    records.remove_prefix(length);
  }
  return values;
}

}  // namespace

std::vector<ReadEntry> ReadTar(const std::string& tar) {
  std::vector<ReadEntry> entries;
  std::map<std::string, std::string> pax;
  std::size_t at = 0;
  while (at + tar::kBlockSize <= tar.size()) {
    tar::UstarHeader header;
    std::memcpy(&header, tar.data() + at, sizeof(header));
    at += tar::kBlockSize;
    if (header.name[0] == '\0') {
      // The first zero block has been passed already, so exactly one more must remain.
      EXPECT_EQ(tar.size() - at, tar::kBlockSize) << "end-of-archive marker is not two zero blocks";
      return entries;
    }
    EXPECT_TRUE(tar::ChecksumMatches(header)) << "checksum of block at " << at - tar::kBlockSize;
    const auto size = static_cast<std::size_t>(tar::ParseNumber(header.size, sizeof(header.size)).value_or(0));
    // The PAX size has to win before the contents are read, or the next header would be looked for
    // in the wrong place.
    const std::size_t contentSize = pax.contains("size") ? std::stoull(pax["size"]) : size;
    std::string contents = tar.substr(at, contentSize);
    // Rounds up to whole blocks: with 512-byte blocks, 700 bytes advance by 1024 and an empty
    // entry by nothing.
    at += (contentSize + tar::kBlockSize - 1) / tar::kBlockSize * tar::kBlockSize;
    if (header.typeflag == tar::type::kPaxExtended) {
      pax = parsePax(contents);
      // Skips the clearing below, so the values reach the next header.
      continue;
    }
    ReadEntry entry;
    const std::string_view prefix = tar::FieldText(header.prefix, sizeof(header.prefix));
    entry.name = std::string(prefix) + (prefix.empty() ? "" : "/") +
                 std::string(tar::FieldText(header.name, sizeof(header.name)));
    if (pax.contains("path")) entry.name = pax["path"];
    entry.type = header.typeflag;
    entry.mode = static_cast<std::uint32_t>(tar::ParseNumber(header.mode, sizeof(header.mode)).value_or(-1));
    entry.size = contentSize;
    entry.mtime = pax.contains("mtime") ? std::stoll(pax["mtime"])
                                        : tar::ParseNumber(header.mtime, sizeof(header.mtime)).value_or(-1);
    entry.linkTarget = pax.contains("linkpath")
                           ? pax["linkpath"]
                           : std::string(tar::FieldText(header.linkname, sizeof(header.linkname)));
    entry.contents = std::move(contents);
    entries.push_back(std::move(entry));
    // PAX values hold for one entry; kept longer, they would rename the following ones.
    pax.clear();
  }
  ADD_FAILURE() << "tar stream ends without its end-of-archive marker";
  return entries;
}

std::vector<ReadEntry> ReadTgz(const fs::path& path) { return ReadTar(Gunzip(ReadFile(path))); }

}  // namespace test_support

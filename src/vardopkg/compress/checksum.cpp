// File MD5: the file read in pieces through the digest.
#include "vardopkg/compress/checksum.h"

#include <memory>

#include "vardopkg/compress/md5.h"
#include "vardoutil/fs/os_file.h"

namespace vardopkg::compress {
namespace {

constexpr std::size_t kReadChunk = 1 << 17;

}  // namespace

std::string GetFileCheckSum(const std::filesystem::path& path) {
  auto file = vardoutil::OsFile::OpenRead(path);
  if (!file) return {};
  Md5 md5;
  const auto buffer = std::make_unique<char[]>(kReadChunk);
  for (;;) {
    const auto got = file->Read(buffer.get(), kReadChunk);
    if (!got) return {};
    if (*got == 0) break;
    md5.Update({buffer.get(), *got});
  }
  return md5.HexDigest();
}

}  // namespace vardopkg::compress

// File MD5 through the Windows CNG primitives.
#include <windows.h>
// bcrypt.h needs the types windows.h declares.
#include <bcrypt.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "vardopkg/compress/checksum.h"
#include "vardopkg/compress/hex.h"

namespace vardopkg::compress {
namespace {

constexpr std::size_t kReadChunk = 1 << 17;

// NTSTATUS marks warnings and errors with the top bit, which makes them negative; informational
// codes count as success.
bool succeeded(NTSTATUS status) { return status >= 0; }

struct AlgorithmCloser {
  void operator()(void* handle) const { BCryptCloseAlgorithmProvider(handle, 0); }
};
struct HashCloser {
  void operator()(void* handle) const { BCryptDestroyHash(handle); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string GetFileCheckSum(const std::filesystem::path& path) {
  // Binary mode matters: text mode would turn CR LF into LF and stop at a Ctrl-Z, changing the
  // digest.
  std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
  if (!file) return {};
  BCRYPT_ALG_HANDLE algorithm_handle = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm_handle, BCRYPT_MD5_ALGORITHM, nullptr, 0))) return {};
  const std::unique_ptr<void, AlgorithmCloser> algorithm(algorithm_handle);
  BCRYPT_HASH_HANDLE hash_handle = nullptr;
  if (!succeeded(BCryptCreateHash(algorithm_handle, &hash_handle, nullptr, 0, nullptr, 0, 0))) return {};
  // Declared after the provider so that it is destroyed before it, as locals are released in
  // reverse order.
  const std::unique_ptr<void, HashCloser> hash(hash_handle);
  std::vector<unsigned char> buffer(kReadChunk);
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
    // A short read may still carry bytes, so they are hashed before the end is examined.
    if (got > 0 && !succeeded(BCryptHashData(hash_handle, buffer.data(), static_cast<ULONG>(got), 0))) return {};
    // fread falls short at the end or on an error, and ferror tells which. A file of exactly
    // 131072 bytes takes a second round that reads 0.
    if (got < buffer.size()) {
      if (std::ferror(file.get())) return {};
      break;
    }
  }
  unsigned char digest[16];
  if (!succeeded(BCryptFinishHash(hash_handle, digest, sizeof digest, 0))) return {};
  return HexLower(digest, sizeof digest);
}

}  // namespace vardopkg::compress

// File MD5 through OpenSSL's EVP interface.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "vardopkg/compress/checksum.h"
#include "vardopkg/compress/hex.h"

namespace vardopkg::compress {
namespace {

constexpr std::size_t kReadChunk = 1 << 17;

// Closes the descriptor on each return path of GetFileCheckSum. A copy would close it a second
// time, so keep to one object per descriptor.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

std::string GetFileCheckSum(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor from leaking into a program started by another thread
  // meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const FdCloser closer{fd};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return {};
  std::vector<unsigned char> buffer(kReadChunk);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    // A signal that interrupts the read before any data arrives is no failure; the same read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    // Zero alone marks the end; a short read is digested and the loop goes on.
    if (got == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Sets length to 16 for MD5, hence 32 digits.
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
  return HexLower(digest, length);
}

}  // namespace vardopkg::compress

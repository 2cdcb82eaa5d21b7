// MD5 through the Windows CNG primitives.
#include <windows.h>
// bcrypt.h needs the types windows.h declares.
#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "vardopkg/compress/hex.h"
#include "vardopkg/compress/md5.h"

namespace vardopkg::compress {
namespace {

bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

// ok holds from a successful constructor until the first failure or until the digest is taken;
// Update and HexDigest do nothing useful without it.
struct Md5::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;

  // The hash goes before the provider it was created from. Either handle may still be null if the
  // constructor failed half way.
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Md5::Md5() : state_(std::make_unique<State>()) {
  state_->ok = succeeded(BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0)) &&
               succeeded(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

// Defined here because unique_ptr needs the complete State to delete it, and the header just
// declares it.
Md5::~Md5() = default;

void Md5::Update(std::string_view bytes) {
  // CNG takes at most a ULONG of bytes per call.
  while (state_->ok && !bytes.empty()) {
    // With a 32-bit ULONG, 5368709120 bytes go in as 4294967295 and then 1073741825.
    const std::size_t piece = std::min<std::size_t>(bytes.size(), ULONG_MAX);
    state_->ok = succeeded(BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                          static_cast<ULONG>(piece), 0));
    bytes.remove_prefix(piece);
  }
}

std::string Md5::HexDigest() {
  unsigned char digest[16];
  if (!state_->ok || !succeeded(BCryptFinishHash(state_->hash, digest, sizeof digest, 0))) return {};
  // The hash is finished and cannot take more data: later updates are ignored and a second call
  // returns the empty text.
  state_->ok = false;
  return HexLower(digest, sizeof digest);
}

}  // namespace vardopkg::compress

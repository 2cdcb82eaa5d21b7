// MD5 through OpenSSL's EVP interface.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "vardopkg/compress/hex.h"
#include "vardopkg/compress/md5.h"

namespace vardopkg::compress {

struct Md5::State {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
  bool ok = false;
};

namespace {

// The digest is built in; the system's OpenSSL configuration has nothing to add to it, and a static
// program on another system could be told there to load modules it cannot load.
bool initialiseWithoutConfiguration() {
  static const bool initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  return initialised;
}

}  // namespace

Md5::Md5() : state_(std::make_unique<State>()) {
  if (!initialiseWithoutConfiguration()) return;
  state_->ok = state_->context && EVP_DigestInit_ex(state_->context.get(), EVP_md5(), nullptr) == 1;
}

Md5::~Md5() = default;

void Md5::Update(std::string_view bytes) {
  if (state_->ok) state_->ok = EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) == 1;
}

std::string Md5::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->context.get(), digest, &length) != 1) return {};
  state_->ok = false;
  return HexLower(digest, length);
}

}  // namespace vardopkg::compress

// MD5 digests (RFC 1321) from the platform's own crypto library, and a sink that digests the bytes it
// passes on, so that a file is digested while it is written instead of being read back.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/byte_sink.h"
#include "util/error.h"

namespace vardopkg::compress {

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(std::string_view bytes);
  // 32 lowercase hexadecimal digits, or the empty text when the library failed at any step.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Digests exactly what the next sink accepted.
class Md5Sink final : public util::ByteSink {
 public:
  explicit Md5Sink(util::ByteSink& next) : next_(next) {}

  util::Result<> Write(std::string_view bytes) override {
    TRY(next_.Write(bytes));
    md5_.Update(bytes);
    return {};
  }

  std::string HexDigest() { return md5_.HexDigest(); }

 private:
  util::ByteSink& next_;
  Md5 md5_;
};

}  // namespace vardopkg::compress

// The byte sink that the archive writers stack on: a tar writer writes into a gzip writer, which writes
// into a file (or any other sink, such as one that digests the bytes on their way to disk).
#pragma once

#include <string>
#include <string_view>

#include "util/error.h"

namespace util {

class ByteSink {
 public:
  virtual ~ByteSink() = default;

  // Takes all of bytes or fails; after a failure the sink's state is unspecified and it should not be
  // written again.
  virtual util::Result<> Write(std::string_view bytes) = 0;
};

// Collects everything written into a string; for archives built in memory.
class StringSink final : public ByteSink {
 public:
  util::Result<> Write(std::string_view bytes) override {
    data_.append(bytes);
    return {};
  }

  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

}  // namespace util

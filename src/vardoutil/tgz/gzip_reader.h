// A reader that decompresses gzip data; a stream of several gzip members reads as one.
#pragma once

#include <cstdint>
#include <memory>

#include "vardoutil/tgz/buffered_reader.h"
#include "vardoutil/tgz/reader.h"

namespace vardoutil {

class GzipReader final : public Reader {
 public:
  // Reads and checks the first member's header at once. Fails with kEndOfInput on empty input,
  // "invalid gzip header" on data that is not gzip, kUnexpectedEndOfInput on a cut header.
  static util::Result<std::unique_ptr<GzipReader>> Open(BufferedReader& source);

  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Corrupt data fails with "invalid gzip data: <reason>", a wrong trailer with "invalid gzip checksum",
  // a cut stream with kUnexpectedEndOfInput.
  util::Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  struct State;
  explicit GzipReader(BufferedReader& source, std::unique_ptr<State> state);
  util::Result<> finishMember();

  BufferedReader& source_;
  std::unique_ptr<State> state_;
};

}  // namespace vardoutil

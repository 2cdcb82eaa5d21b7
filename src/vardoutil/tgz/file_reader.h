// A reader over an open C stream.
#pragma once

#include <cstdio>
#include <string>

#include "vardoutil/tgz/reader.h"

namespace vardoutil {

class FileReader final : public Reader {
 public:
  // name only labels read errors ("read <name>: <reason>"); the file stays the caller's to close.
  explicit FileReader(std::FILE* file, std::string name = "file") : file_(file), name_(std::move(name)) {}

  util::Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  std::FILE* file_;
  std::string name_;
};

}  // namespace vardoutil

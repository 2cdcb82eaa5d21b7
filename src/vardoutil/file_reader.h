// A reader over an open C stream, and opening a file for it by path.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "vardoutil/reader.h"

namespace vardoutil {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for binary reading; fails with "open <path>: <reason>".
util::Result<FileHandle> OpenFileForReading(const std::filesystem::path& path);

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

// Opening a file by path as a C stream, closed when its handle goes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "util/error.h"
#include "vardoutil/fs/path_error.h"

namespace vardoutil {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen's modes ("rb", "wb", "w+b"), whatever characters the path holds. Fails with
// "open <path>: <reason>".
util::Result<FileHandle> OpenFile(const std::filesystem::path& path, const char* mode,
                                  ReasonCase reasonCase = ReasonCase::kLower);

}  // namespace vardoutil

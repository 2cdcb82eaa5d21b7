// Manifest file output over C streams, which report the system's error number on failure.
#include "vardopack/manifest_file.h"

#include <cerrno>

#include "vardoutil/fs/open_file.h"

namespace vardopack {

using vardoutil::ReasonCase;

util::Result<> WriteWholeFile(const std::filesystem::path& path, std::string_view data) {
  TRY_ASSIGN(const vardoutil::FileHandle file, vardoutil::OpenFile(path, "wb", ReasonCase::kAsGiven));
  errno = 0;
  if (std::fwrite(data.data(), 1, data.size(), file.get()) != data.size() || std::fflush(file.get()) != 0)
    return util::Fail(vardoutil::PathError("write", path, vardoutil::ErrnoCode(errno), ReasonCase::kAsGiven));
  return {};
}

util::Result<> CreateEmptyFile(const std::filesystem::path& path) {
  TRY(vardoutil::OpenFile(path, "wb", ReasonCase::kAsGiven));
  return {};
}

}  // namespace vardopack

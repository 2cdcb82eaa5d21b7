// Manifest file output over C streams, which report the system's error number on failure.
#include "vardopack/manifest_file.h"

#include <cerrno>

#include "vardoutil/fs/open_file.h"
#include "vardoutil/fs/os_file.h"

namespace vardopack {

using vardoutil::ReasonCase;

// Written through a descriptor, whose writes are taken up again where a signal interrupted them.
util::Result<> WriteWholeFile(const std::filesystem::path& path, std::string_view data) {
  TRY_ASSIGN(vardoutil::OsFile file, vardoutil::OsFile::Create(path));
  TRY(file.Write(data));
  return file.Close();
}

util::Result<> CreateEmptyFile(const std::filesystem::path& path) {
  TRY(vardoutil::OpenFile(path, "wb", ReasonCase::kAsGiven));
  return {};
}

}  // namespace vardopack

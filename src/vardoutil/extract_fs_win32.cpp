// The extractor's file-system operations on Windows, where directory links differ from file links and only
// the write bit of a mode has a meaning.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/format.h"
#include "vardoutil/extract_fs.h"
#include "vardoutil/extract_paths.h"

namespace fs = std::filesystem;

namespace vardoutil {
namespace {

util::Error systemError(const char* operation, const fs::path& path, const std::string& reason) {
  return util::Error(util::Format("%s %s: %s", operation, pathToUtf8(path), reason));
}

}  // namespace

util::Result<FileHandle> OpenFileForReading(const fs::path& path) {
  std::FILE* file = ::_wfopen(path.c_str(), L"rb");
  if (file == nullptr) return util::Fail(systemError("open", path, std::strerror(errno)));
  return FileHandle(file);
}

util::Result<> makeDirectory(const fs::path& path, std::uint32_t) {
  std::error_code error;
  // An existing directory is no error here; anything else in the way is.
  fs::create_directory(path, error);
  if (!error) return {};
  return util::Fail(systemError("mkdir", path, error.message()));
}

util::Result<FileHandle> createFile(const fs::path& path) {
  std::FILE* file = ::_wfopen(path.c_str(), L"w+b");
  if (file == nullptr) return util::Fail(systemError("open", path, std::strerror(errno)));
  return FileHandle(file);
}

void setPermissions(const fs::path& path, std::uint32_t mode) {
  std::error_code ignored;
  fs::permissions(path, static_cast<fs::perms>(mode), ignored);
}

util::Result<> createSymlink(const std::string& target, const fs::path& path) {
  // Windows needs to know whether the link will name a directory; a target that does not exist yet is taken
  // for a file.
  const fs::path targetPath = pathFromUtf8(target);
  std::error_code error;
  const fs::path seen = targetPath.is_absolute() ? targetPath : path.parent_path() / targetPath;
  if (fs::is_directory(seen, error)) fs::create_directory_symlink(targetPath, path, error);
  else fs::create_symlink(targetPath, path, error);
  if (!error) return {};
  return util::Fail(util::Format("symlink %s %s: %s", target, pathToUtf8(path), error.message()));
}

}  // namespace vardoutil

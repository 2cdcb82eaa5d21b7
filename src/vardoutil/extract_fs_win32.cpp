// The extractor's file-system operations on Windows, where directory links differ from file links and only
// the write bit of a mode has a meaning.
#include "vardoutil/extract_fs.h"
#include "vardoutil/path_error.h"
#include "vardoutil/path_text.h"

namespace fs = std::filesystem;

namespace vardoutil {

util::Result<FileHandle> createFile(const fs::path& path) { return OpenFile(path, "w+b", ReasonCase::kAsGiven); }

void setPermissions(const fs::path& path, std::uint32_t mode) {
  std::error_code ignored;
  fs::permissions(path, static_cast<fs::perms>(mode), ignored);
}

util::Result<> createSymlink(const std::string& target, const fs::path& path) {
  // Windows needs to know whether the link will name a directory; a target that does not exist yet is taken
  // for a file.
  const fs::path targetPath = PathFromText(target);
  std::error_code error;
  const fs::path seen = targetPath.is_absolute() ? targetPath : path.parent_path() / targetPath;
  if (fs::is_directory(seen, error)) fs::create_directory_symlink(targetPath, path, error);
  else fs::create_symlink(targetPath, path, error);
  if (!error) return {};
  return util::Fail(OperationError("symlink", target + " " + PathText(path), error, ReasonCase::kAsGiven));
}

}  // namespace vardoutil

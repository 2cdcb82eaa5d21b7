// The extractor's file-system operations on Windows, where directory links differ from file links and only
// the write bit of a mode has a meaning.
#include <windows.h>

#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/status.h"
#include "vardoutil/tgz/extract_fs.h"

namespace fs = std::filesystem;

namespace vardoutil {

util::Result<FileHandle> MakeRegularFile(const fs::path& path) { return OpenFile(path, "w+b"); }

void SetPermissions(const fs::path& path, std::uint32_t mode) {
  const std::wstring native = LongPath(path);
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  const DWORD readOnly = (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
  ::SetFileAttributesW(native.c_str(), (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | readOnly);
}

util::Result<> MakeHardLink(const fs::path& source, const fs::path& path) {
  if (::CreateHardLinkW(LongPath(path).c_str(), LongPath(source).c_str(), nullptr)) return {};
  return util::Fail(PathError("link", source, path, LastError()));
}

util::Result<> MakeSymlink(const std::string& target, const fs::path& path) {
  // Windows needs to know whether the link will name a directory; a target that does not exist yet is taken
  // for a file. Without the privilege to make links, developer mode lets an unprivileged process make them.
  const fs::path targetPath = PathFromText(target).make_preferred();
  const fs::path seen = targetPath.is_absolute() ? targetPath : path.parent_path() / targetPath;
  const auto type = EntryTypeOf(seen, FollowLinks::kYes);
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (type && *type == EntryType::kDirectory) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  const std::wstring native = LongPath(path);
  if (::CreateSymbolicLinkW(native.c_str(), targetPath.c_str(), flags)) return {};
  // Systems from before developer mode refuse the flag they do not know.
  const bool flagRefused = ::GetLastError() == ERROR_INVALID_PARAMETER;
  if (flagRefused && ::CreateSymbolicLinkW(native.c_str(), targetPath.c_str(), flags & SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    return {};
  }
  return util::Fail(OperationError("symlink", target + " " + PathText(path), LastError()));
}

}  // namespace vardoutil

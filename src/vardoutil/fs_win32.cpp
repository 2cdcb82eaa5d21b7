// The file-system layer on Windows, where the system takes paths in UTF-16 and the program's text is UTF-8:
// the one place where the two meet, and where long paths get the form the system takes at any length.
#include <stdio.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "util/utf16.h"
#include "vardoutil/fs.h"
#include "vardoutil/long_path_win32.h"
#include "vardoutil/open_file.h"
#include "vardoutil/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Paths are converted between UTF-16 and UTF-8 here, and calls that touch the disk get their path
// through LongPath, which adds the extended prefix to absolute paths of 248 or more UTF-16 units.
// Failures take two routes: EntryTypeOf reports the system's own code, while MakeDir and
// ListDirectory map theirs through runtimeError to errno values. MakeDir and IsFileExist both rest
// on EntryTypeOf with links followed.
constexpr std::size_t kLongPathFrom = 248;

bool isMissing(DWORD error) {
  // A name the system rejects as malformed cannot belong to an entry, so it counts as missing and
  // not as an error.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// The C runtime's word for the commonest failures, which these calls reported before they went to the
// system directly; the system's own for the rest.
std::error_code runtimeError(DWORD error) {
  if (isMissing(error)) return ErrnoCode(ENOENT);
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return ErrnoCode(EEXIST);
  if (error == ERROR_ACCESS_DENIED) return ErrnoCode(EACCES);
  if (error == ERROR_DIRECTORY) return ErrnoCode(ENOTDIR);
  return {static_cast<int>(error), std::system_category()};
}

// Search handles must be closed with FindClose, not CloseHandle. A unique_ptr skips its deleter
// only for null, and a failed search gives INVALID_HANDLE_VALUE, so ListDirectory checks the
// handle before wrapping it.
struct FindCloser {
  void operator()(HANDLE handle) const { ::FindClose(handle); }
};

}  // namespace

std::string PathText(const fs::path& path) { return util::Utf16ToUtf8(path.native()); }

fs::path PathFromText(std::string_view text) { return fs::path(util::Utf8ToWide(text)); }

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

// The last error belongs to the thread and later system calls may replace it, so this has to run
// right after the call that failed.
std::error_code LastRuntimeError() { return runtimeError(::GetLastError()); }

std::wstring LongPath(const fs::path& path) {
  const std::wstring& text = path.native();
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  const bool share = text.size() > 2 && separator(text[0]) && separator(text[1]) && !separator(text[2]) &&
                     text[2] != L'?' && text[2] != L'.';
  // A relative path stays as it is at any length, because the extended form needs a full path; one
  // that already has a prefix must not get a second.
  if (text.size() < kLongPathFrom || !(share || path.is_absolute()) || text.starts_with(L"\\\\?\\") ||
      text.starts_with(L"\\\\.\\")) {
    return text;
  }
  // The two leading separators give way to the prefix: \\srv\docs\a becomes \\?\UNC\srv\docs\a.
  if (share) return L"\\\\?\\UNC\\" + PathFromText(CleanPathText(PathText(path))).native().substr(2);
  // Behind the prefix the system no longer resolves dots or accepts forward slashes, so that is
  // done first: C:/a/./b/../c becomes C:\a\c.
  std::wstring normal = path.lexically_normal().make_preferred().native();
  if (normal.size() > 3 && normal.back() == L'\\') normal.pop_back();
  return L"\\\\?\\" + normal;
}

util::Result<EntryType> EntryTypeOf(const fs::path& path, FollowLinks follow) {
  const std::wstring native = LongPath(path);
  DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (isMissing(::GetLastError())) return EntryType::kMissing;
    return util::Fail(PathError("stat", path, LastError()));
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Any reparse point is reported as a symlink here, junctions included.
    if (follow == FollowLinks::kNo) return EntryType::kSymlink;
    // The link's own attributes say nothing of its target; the target's come through a handle to it.
    const HANDLE handle = ::CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // The link itself was found just above, so a missing entry at this point is its target, and
      // a dangling link counts as missing.
      if (isMissing(::GetLastError())) return EntryType::kMissing;
      return util::Fail(PathError("stat", path, LastError()));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = ::GetFileInformationByHandle(handle, &info);
    // Taken before CloseHandle, which may change the last error.
    const std::error_code error = LastError();
    ::CloseHandle(handle);
    if (!read) return util::Fail(PathError("stat", path, error));
    attributes = info.dwFileAttributes;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::kDirectory : EntryType::kOther;
}

bool IsFileExist(const fs::path& path) {
  const auto type = EntryTypeOf(path, FollowLinks::kYes);
  // A failed query counts as existing, as on POSIX: only a definite "missing" gives false.
  return !type || *type != EntryType::kMissing;
}

// Permission bits reduce to a read-only flag here; a new directory is writable.
util::Result<> MakeDir(const fs::path& path, fs::perms, ReasonCase reasonCase) {
  if (::CreateDirectoryW(LongPath(path).c_str(), nullptr)) return {};
  // Kept before EntryTypeOf makes system calls of its own, so that the reported reason is the
  // creation's.
  const std::error_code error = runtimeError(::GetLastError());
  // Whatever the error code, a directory already in place is success; creating a drive root, for
  // one, can be refused with access denied instead of "already exists".
  if (const auto type = EntryTypeOf(path, FollowLinks::kYes); type && *type == EntryType::kDirectory) return {};
  return util::Fail(PathError("mkdir", path, error, reasonCase));
}

util::Result<std::vector<std::string>> ListDirectory(const fs::path& path) {
  // The wildcard is joined on before LongPath, so it counts towards the length that decides on the
  // prefix.
  const std::wstring pattern = LongPath(path / L"*");
  WIN32_FIND_DATAW found{};
  const HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (first == INVALID_HANDLE_VALUE) return util::Fail(PathError("open", path, runtimeError(::GetLastError())));
  const std::unique_ptr<void, FindCloser> find(first);
  std::vector<std::string> names;
  // The opening call has already filled found with the first entry, so the body runs before the
  // search advances.
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(util::Utf16ToUtf8(name));
  } while (::FindNextFileW(find.get(), &found));
  if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
    return util::Fail(PathError("readdir", path, runtimeError(error)));
  }
  // Sorted after conversion, so the order is that of the UTF-8 bytes, as in the POSIX listing.
  std::sort(names.begin(), names.end());
  return names;
}

util::Result<FileHandle> OpenFile(const fs::path& path, const char* mode, ReasonCase reasonCase) {
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  errno = 0;
  FileHandle file(::_wfopen(LongPath(path).c_str(), wideMode.c_str()));
  if (!file) return util::Fail(PathError("open", path, ErrnoCode(errno), reasonCase));
  return file;
}

}  // namespace vardoutil

// How the Windows file-system layer hands paths to the system, and how it words the system's failures.
#include <windows.h>

#include <cerrno>
#include <string>

#include "util/interrupted.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/share_retry_win32.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// The verbatim prefix: what follows goes to the system unread.
const std::wstring kVerbatim = L"\\\\?\\";

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The path with what the system would resolve against a working directory resolved: the drive's own of
// a drive-relative path ("C:foo"), the working drive's root for a rooted one ("\foo"), the working
// directory for a relative one. Only that start goes through the system, which would also trim the
// names after it; a path that cannot be resolved stays as it is, and fails where it is used.
std::wstring qualified(const std::wstring& text) {
  const bool drive = text.size() >= 2 && text[1] == L':' && isLetter(text[0]);
  if (drive && text.size() > 2 && isSeparator(text[2])) return text;
  if (text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1])) return text;
  const std::size_t start = drive ? 2 : !text.empty() && isSeparator(text[0]) ? 1 : 0;
  const auto base = FullPathName(start == 0 ? L"." : text.substr(0, start));
  if (!base) return text;
  return *base + L"\\" + text.substr(start);
}

}  // namespace

util::Result<> RefuseIfInterrupted(std::string_view operation, const std::string& subject) {
  if (!util::Interrupted()) return {};
  return util::Fail(std::string(operation) + " " + subject + ": interrupted");
}

util::Result<> RefuseIfInterrupted(std::string_view operation, const fs::path& path) {
  if (!util::Interrupted()) return {};
  return RefuseIfInterrupted(operation, PathText(path));
}

bool IsMissingError(unsigned long error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME;
}

// The C runtime's word for the commonest failures, which these calls reported before they went to the
// system directly; the system's own for the rest.
std::error_code RuntimeError(unsigned long error) {
  if (IsMissingError(error)) return ErrnoCode(ENOENT);
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return ErrnoCode(EEXIST);
  if (error == ERROR_ACCESS_DENIED) return ErrnoCode(EACCES);
  if (error == ERROR_DIRECTORY) return ErrnoCode(ENOTDIR);
  return SystemError(error);
}

// Another program's hold in words that say so, where the C runtime says "permission denied" and the
// system's text varies from host to host.
std::error_code SystemError(unsigned long error) {
  if (IsSharingFailure(error)) return SharingError();
  return {static_cast<int>(error), std::system_category()};
}

std::error_code RuntimeCallError(int error, unsigned long systemError) {
  return IsSharingFailure(systemError) ? SharingError() : ErrnoCode(error);
}

std::error_code LastError() { return SystemError(::GetLastError()); }

std::error_code LastRuntimeError() { return RuntimeError(::GetLastError()); }

util::Result<std::wstring> FullPathName(const std::wstring& text) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = ::GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return util::Fail(PathError("abs", fs::path(text), LastRuntimeError()));
    // Too small a buffer gets the size it needs, terminator included; a large enough one the length.
    const bool fits = size < full.size();
    full.resize(size);
    if (fits) return full;
  }
}

std::wstring LongPath(const fs::path& path) {
  const std::wstring full = CleanPath(fs::path(qualified(path.native()))).native();
  if (full.starts_with(kVerbatim)) return full;
  // The device form names the same objects, but the system cleans it and reads device names in it.
  if (full.starts_with(L"\\\\.\\")) return kVerbatim + full.substr(4);
  if (full.starts_with(L"\\\\")) return kVerbatim + L"UNC\\" + full.substr(2);
  return kVerbatim + full;
}

}  // namespace vardoutil

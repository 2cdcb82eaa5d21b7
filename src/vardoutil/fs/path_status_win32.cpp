// Entry status and link targets on Windows: the system's attribute queries, with modes as the C runtime
// makes them of the attributes.
#include <windows.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "vardoutil/fs/attributes_win32.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// An entry's attributes, a symbolic link's those of what it leads to, as the C runtime's status reports
// them (so the walk goes on through a link, as it always has here).
util::Result<FollowedAttributes> attributesOf(const fs::path& path) {
  const auto found = FollowedAttributesOf(path);
  if (!found) return util::Fail(PathError("lstat", path, RuntimeError(found.error())));
  return *found;
}

bool endsWithIgnoringCase(std::wstring_view text, std::wstring_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](wchar_t a, wchar_t b) { return a == (b >= L'A' && b <= L'Z' ? b - L'A' + L'a' : b); });
}

}  // namespace

// The bits the C runtime makes of the attributes: read for all, write unless read-only, execute for
// directories and programs, the owner's bits repeated for group and others.
std::uint32_t ModeOfAttributes(std::wstring_view name, DWORD attributes) {
  std::uint32_t owner = 04;
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) owner |= 02;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || endsWithIgnoringCase(name, L".exe") ||
      endsWithIgnoringCase(name, L".bat") || endsWithIgnoringCase(name, L".cmd") ||
      endsWithIgnoringCase(name, L".com")) {
    owner |= 01;
  }
  return owner << 6 | owner << 3 | owner;
}

util::Result<PathStatus> LstatPath(const fs::path& path) {
  TRY(RefuseIfInterrupted("lstat", path));
  TRY_ASSIGN(const FollowedAttributes found, attributesOf(path));
  PathStatus result;
  const bool directory = (found.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  result.kind = directory ? FileKind::kDirectory : FileKind::kRegular;
  result.mode = ModeOfAttributes(path.native(), found.attributes);
  if (!directory) result.size = (std::uint64_t{found.sizeHigh} << 32) | found.sizeLow;
  // 100-nanosecond steps since 1601; whole seconds, as the C runtime's status gives them.
  const std::uint64_t ticks = (std::uint64_t{found.written.dwHighDateTime} << 32) | found.written.dwLowDateTime;
  constexpr std::int64_t kUnixEpochInSeconds = 11644473600;
  result.mtimeSeconds = static_cast<std::int64_t>(ticks / 10000000) - kUnixEpochInSeconds;
  result.mtimeNanoseconds = 0;
  return result;
}

util::Result<std::string> ReadLinkTarget(const fs::path& path) {
  std::error_code error;
  const fs::path target = fs::read_symlink(path, error);
  if (error) return util::Fail(PathError("readlink", path, error));
  return PathText(target);
}

}  // namespace vardoutil

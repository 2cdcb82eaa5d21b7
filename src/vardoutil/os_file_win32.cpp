// Windows side of the writer's file-system calls: CRT file descriptors for data, the system's attribute
// queries for status; modes are what the C runtime makes of the attributes.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include "vardoutil/long_path_win32.h"
#include "vardoutil/os_file.h"
#include "vardoutil/path_error.h"
#include "vardoutil/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Gives the writer the same file operations on Windows, through C runtime descriptors for data and
// Win32 attribute queries for status. LstatPath takes raw attributes from attributesOf, which
// follows links, and derives kind, mode, size and time from them, with modeOf making up the
// permission bits. Data calls report errno or the runtime's returned code, while status queries
// report the system's last error. An OsFile owns its descriptor until Close or destruction, and -1
// means it has none.
util::Error errnoError(std::string_view operation, const std::string& name, int error) {
  return OperationError(operation, name, ErrnoCode(error));
}

// The fields that both queries in attributesOf can supply, so that LstatPath need not know which
// one answered.
struct Attributes {
  DWORD attributes = 0;
  DWORD sizeHigh = 0;
  DWORD sizeLow = 0;
  FILETIME written{};
};

// An entry's attributes, a symbolic link's those of what it leads to, as the C runtime's status reports
// them (so the walk goes on through a link, as it always has here).
util::Result<Attributes> attributesOf(const fs::path& path) {
  const std::wstring native = LongPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data)) {
    return util::Fail(PathError("lstat", path, LastRuntimeError()));
  }
  // Without a reparse point the first query already describes the entry itself, and no handle has
  // to be opened.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return Attributes{data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime};
  }
  // Access 0 is enough to query attributes. FILE_FLAG_BACKUP_SEMANTICS is required to open a
  // directory, and leaving out FILE_FLAG_OPEN_REPARSE_POINT makes the open follow the link.
  const HANDLE handle = ::CreateFileW(native.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return util::Fail(PathError("lstat", path, LastRuntimeError()));
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = ::GetFileInformationByHandle(handle, &info);
  // Taken before CloseHandle, which could overwrite the thread's last error.
  const std::error_code error = LastError();
  ::CloseHandle(handle);
  if (!read) return util::Fail(PathError("lstat", path, error));
  return Attributes{info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime};
}

// Only text is folded, and only for A to Z, so suffix must be given in lower case: "SETUP.EXE"
// ends with ".exe", but nothing would match ".EXE".
bool endsWithIgnoringCase(const std::wstring& text, std::wstring_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](wchar_t a, wchar_t b) { return a == (b >= L'A' && b <= L'Z' ? b - L'A' + L'a' : b); });
}

// The bits the C runtime makes of the attributes: read for all, write unless read-only, execute for
// directories and programs, the owner's bits repeated for group and others.
std::uint32_t modeOf(const fs::path& path, DWORD attributes) {
  // A read-only text file ends up as 0444, a writable one as 0666, and a writable program or
  // directory as 0777.
  std::uint32_t owner = 04;
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) owner |= 02;
  const std::wstring& name = path.native();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || endsWithIgnoringCase(name, L".exe") ||
      endsWithIgnoringCase(name, L".bat") || endsWithIgnoringCase(name, L".cmd") ||
      endsWithIgnoringCase(name, L".com")) {
    owner |= 01;
  }
  // Each shift by 3 moves the bits to the next octal digit: 06 gives 0600 | 060 | 06 = 0666.
  return owner << 6 | owner << 3 | owner;
}

}  // namespace

// Leaves -1 in the source, so that only the new object closes the descriptor.
OsFile::OsFile(OsFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
  if (this != &other) {
    // Without this the descriptor held so far would leak when fd_ is overwritten.
    if (fd_ >= 0) ::_close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

OsFile::~OsFile() {
  if (fd_ >= 0) ::_close(fd_);
}

util::Result<OsFile> OsFile::Create(const fs::path& path) {
  int fd = -1;
  // _O_BINARY keeps the runtime from translating line ends, which would corrupt archive bytes, and
  // _O_NOINHERIT keeps the descriptor out of child processes.
  const errno_t error = ::_wsopen_s(&fd, LongPath(path).c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                                    _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (error != 0) return util::Fail(errnoError("open", PathText(path), error));
  return OsFile(fd, PathText(path));
}

util::Result<OsFile> OsFile::OpenRead(const fs::path& path) {
  int fd = -1;
  const errno_t error =
      ::_wsopen_s(&fd, LongPath(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD);
  if (error != 0) return util::Fail(errnoError("open", PathText(path), error));
  return OsFile(fd, PathText(path));
}

util::Result<std::size_t> OsFile::Read(char* buffer, std::size_t size) {
  // _read takes a count of at most INT_MAX, so a larger request gets a short read and the caller
  // has to ask again.
  const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
  const int got = ::_read(fd_, buffer, chunk);
  if (got < 0) return util::Fail(errnoError("read", name_, errno));
  return static_cast<std::size_t>(got);
}

util::Result<> OsFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // Each call is limited to INT_MAX bytes: 5 GiB go out as two pieces of 2147483647 and one of
    // 1073741826, provided every call takes its whole piece.
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int put = ::_write(fd_, bytes.data(), chunk);
    if (put < 0) return util::Fail(errnoError("write", name_, errno));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

util::Result<> OsFile::Close() {
  // Clearing fd_ first makes a repeated Close succeed without effect and keeps the destructor from
  // closing the descriptor twice.
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::_close(fd) != 0) return util::Fail(errnoError("close", name_, errno));
  return {};
}

util::Result<PathStatus> LstatPath(const fs::path& path) {
  TRY_ASSIGN(const Attributes found, attributesOf(path));
  PathStatus result;
  const bool directory = (found.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The attributes were read through any link, so a link to a directory counts as a directory
  // here, and kSymlink is never returned.
  result.kind = directory ? FileKind::kDirectory : FileKind::kRegular;
  result.mode = modeOf(path, found.attributes);
  // A directory keeps size 0. For a file the halves are joined: high 1 and low 5 give 4294967301.
  if (!directory) result.size = (std::uint64_t{found.sizeHigh} << 32) | found.sizeLow;
  // 100-nanosecond steps since 1601; whole seconds, as the C runtime's status gives them.
  const std::uint64_t ticks = (std::uint64_t{found.written.dwHighDateTime} << 32) | found.written.dwLowDateTime;
  // The seconds from 1601-01-01 to 1970-01-01.
  constexpr std::int64_t kUnixEpochInSeconds = 11644473600;
  // The division is done on the unsigned count since 1601, so it rounds down for times before 1970
  // too; the subtraction is signed and may give a negative result. 116444736000000000 ticks give
  // 0.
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

// Files for the archive writer and its readers on Windows, as C runtime descriptors.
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

#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/share_retry_win32.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Backs OsFile with C runtime descriptors in binary mode. The three ways to open differ only in
// the flags given to openDescriptor, which waits out sharing conflicts. Read and Write first check
// for an interruption, and WriteAt gets that check through Write. All three share the descriptor's
// one file position, which WriteAt has to move and then put at the end again.
util::Error errnoError(std::string_view operation, const std::string& name, int error) {
  return OperationError(operation, name, ErrnoCode(error));
}

// Opened through the C runtime, another program's hold on the file waited out.
util::Result<UniqueFd> openDescriptor(const fs::path& path, int flags) {
  TRY(RefuseIfInterrupted("open", path));
  const std::wstring native = LongPath(path);
  int fd = -1;
  errno_t error = 0;
  const unsigned long systemError = RetryWhileShared([&] {
    // The runtime leaves the system's error in place only where the system refused.
    ::SetLastError(ERROR_SUCCESS);
    // _O_BINARY keeps the runtime from turning "\n" into "\r\n" and from taking Ctrl-Z as the end
    // of the file; _SH_DENYNO leaves other programs free to open it meanwhile.
    error = ::_wsopen_s(&fd, native.c_str(), flags | _O_BINARY | _O_NOINHERIT, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    return error == 0 ? ERROR_SUCCESS : LastFileError();
  });
  if (error != 0) return util::Fail(OperationError("open", PathText(path), RuntimeCallError(error, systemError)));
  return UniqueFd(fd);
}

}  // namespace

void CloseFd(int fd) noexcept { (void)::_close(fd); }

util::Result<OsFile> OsFile::Create(const fs::path& path) {
  TRY_ASSIGN(UniqueFd fd, openDescriptor(path, _O_RDWR | _O_CREAT | _O_TRUNC));
  return OsFile(std::move(fd), PathText(path));
}

util::Result<OsFile> OsFile::CreateNew(const fs::path& path) {
  TRY_ASSIGN(UniqueFd fd, openDescriptor(path, _O_RDWR | _O_CREAT | _O_EXCL));
  return OsFile(std::move(fd), PathText(path));
}

util::Result<OsFile> OsFile::OpenRead(const fs::path& path) {
  TRY_ASSIGN(UniqueFd fd, openDescriptor(path, _O_RDONLY));
  return OsFile(std::move(fd), PathText(path));
}

util::Result<std::size_t> OsFile::Read(char* buffer, std::size_t size) {
  TRY(RefuseIfInterrupted("read", name_));
  // _read returns its count as an int, so one call asks for at most INT_MAX bytes; a larger
  // request simply comes back short.
  const auto chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
  const int got = ::_read(fd_.Get(), buffer, chunk);
  if (got < 0) return util::Fail(errnoError("read", name_, errno));
  return static_cast<std::size_t>(got);
}

util::Result<> OsFile::Write(std::string_view bytes) {
  TRY(RefuseIfInterrupted("write", name_));
  while (!bytes.empty()) {
    // The same limit holds here, but the loop sends the rest: 3,000,000,000 bytes are offered as
    // 2,147,483,647 first and, if those are all taken, 852,516,353 next.
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int put = ::_write(fd_.Get(), bytes.data(), chunk);
    if (put < 0) return util::Fail(errnoError("write", name_, errno));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

util::Result<> OsFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  // Seeking to the end also yields the offset to return to, taken before the write moves the
  // position.
  const __int64 end = ::_lseeki64(fd_.Get(), 0, SEEK_END);
  if (end < 0 || ::_lseeki64(fd_.Get(), static_cast<__int64>(offset), SEEK_SET) < 0) {
    return util::Fail(errnoError("write", name_, errno));
  }
  // Held rather than returned at once, so that the position is restored after a failed write too.
  const util::Result<> written = Write(bytes);
  // A failed restore is reported only when the write succeeded; otherwise the write's own error is
  // the one returned.
  if (::_lseeki64(fd_.Get(), end, SEEK_SET) < 0 && written) return util::Fail(errnoError("write", name_, errno));
  return written;
}

util::Result<> OsFile::Close() {
  // Taken out of fd_ first, so that destruction does not close the number again; a negative number
  // means nothing is open and counts as success.
  const int fd = fd_.Release();
  if (fd >= 0 && ::_close(fd) != 0) return util::Fail(errnoError("close", name_, errno));
  return {};
}

}  // namespace vardoutil

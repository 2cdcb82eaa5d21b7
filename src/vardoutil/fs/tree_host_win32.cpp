// The walk's primitives on Windows. A link (a symbolic link or a junction) is opened as itself and never
// followed below the top. An entry is reached by its directory's path, in the "\\?\" form, followed by the
// name the listing gave, joined as text: the system takes that name as one element, whatever it holds (a
// drive's "z:" included). A directory is held open, without delete sharing, for as long as it is walked:
// meanwhile it cannot be renamed, removed or replaced, so its path keeps leading to the directory that was
// opened and checked. Every entry below the top is on the top's volume: another volume is mounted only at
// a mount point, a junction, which the walk never enters; so the volume's serial number, which wine is slow
// to tell, is asked once for the top.
#include <windows.h>
#include <winioctl.h>
#include <winternl.h>
// windows.h names its own CopyFile by a macro; copy_file.h declares ours.
#undef CopyFile

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "util/format.h"
#include "util/utf16.h"
#include "vardoutil/fs/attributes_win32.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/reparse_point.h"
#include "vardoutil/fs/share_retry_win32.h"
#include "vardoutil/fs/tree_host.h"
#include "vardoutil/fs/walk.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(kReparseTagSymlink == IO_REPARSE_TAG_SYMLINK);
static_assert(kReparseTagMountPoint == IO_REPARSE_TAG_MOUNT_POINT);

// The entry itself, a link included, and a directory as well as a file, so that what it is can be asked.
constexpr DWORD kAsItself = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Reading a directory's entries counts in the system's sharing, which a handle that only reads attributes
// would not: the hold needs it.
constexpr DWORD kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kShareHeld = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Bytes read at a time, at most: ReadFile counts in 32 bits.
constexpr std::size_t kMaxRead = std::size_t{1} << 30;

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// An open entry's status, and the attributes it was read from.
struct Examined {
  EntryStatus status;
  DWORD attributes = 0;
};

// The path of a name in a directory, for messages: the name appended as one element, as the walk reaches it.
fs::path childPath(const fs::path& directory, const fs::path::string_type& name) {
  fs::path::string_type text = directory.native();
  if (directory.has_filename()) text += L'\\';
  return fs::path(text + name);
}

// The same in the form the system is handed.
std::wstring childSystemPath(const std::wstring& directory, const std::wstring& name) {
  return directory.ends_with(L'\\') ? directory + name : directory + L'\\' + name;
}

FileKind kindOfFileType(DWORD type) {
  switch (type) {
    case FILE_TYPE_CHAR: return FileKind::kCharDevice;
    case FILE_TYPE_PIPE: return FileKind::kFifo;
    default: return FileKind::kOther;
  }
}

// Opens systemPath, waiting out another program's hold on it; a failure is worded "<operation> <shown>: ...".
util::Result<Handle> openPath(const std::wstring& systemPath, const fs::path& shown, std::string_view operation,
                              DWORD access, DWORD share, DWORD flags) {
  TRY(RefuseIfInterrupted(operation, shown));
  HANDLE handle = INVALID_HANDLE_VALUE;
  const unsigned long error = RetryWhileShared([&] {
    handle = ::CreateFileW(systemPath.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    return handle == INVALID_HANDLE_VALUE ? LastFileError() : ERROR_SUCCESS;
  });
  if (handle == INVALID_HANDLE_VALUE) return util::Fail(PathError(operation, shown, RuntimeError(error)));
  return Handle(handle);
}

// The serial number of the volume an open handle's file is on.
util::Result<std::uint64_t> volumeOf(HANDLE handle, const fs::path& shown) {
  DWORD serial = 0;
  if (!::GetVolumeInformationByHandleW(handle, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
    return util::Fail(PathError("stat", shown, LastRuntimeError()));
  }
  return std::uint64_t{serial};
}

// The file index, which the system's own query tells only together with the volume's serial number.
util::Result<std::uint64_t> fileIndexOf(HANDLE handle, const fs::path& shown) {
  IO_STATUS_BLOCK io{};
  FILE_INTERNAL_INFORMATION internal{};
  const NTSTATUS status = ::NtQueryInformationFile(handle, &io, &internal, sizeof internal, FileInternalInformation);
  if (status < 0) return util::Fail(PathError("stat", shown, RuntimeError(::RtlNtStatusToDosError(status))));
  return static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
}

template <class Info>
util::Result<Info> fileInfoOf(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, const fs::path& shown) {
  Info info{};
  if (!::GetFileInformationByHandleEx(handle, kind, &info, sizeof info)) {
    return util::Fail(PathError("stat", shown, LastRuntimeError()));
  }
  return info;
}

// The attributes, the size and the last write time of an open entry. Asked by the handle, these need no
// round trip to wine's server, which the same in one question (FileNetworkOpenInformation) does: a file is
// asked twice, before and after it is read.
struct OpenInformation {
  DWORD attributes = 0;
  std::uint64_t size = 0;
  std::int64_t written = 0;
};

util::Result<OpenInformation> openInformationOf(HANDLE handle, const fs::path& shown) {
  TRY_ASSIGN(const auto basic, fileInfoOf<FILE_BASIC_INFO>(handle, FileBasicInfo, shown));
  TRY_ASSIGN(const auto standard, fileInfoOf<FILE_STANDARD_INFO>(handle, FileStandardInfo, shown));
  return OpenInformation{basic.FileAttributes, static_cast<std::uint64_t>(standard.EndOfFile.QuadPart),
                         basic.LastWriteTime.QuadPart};
}

// Whether an examination tells which file the entry is, which costs one more question.
enum class Identify { kNo, kYes };

// What an open handle on volume is: a device or a pipe by its type alone; a file, a directory or a link by
// its attributes and, for a reparse point, its tag. name gives programs their execute bits.
util::Result<Examined> examine(HANDLE handle, std::uint64_t volume, std::wstring_view name, const fs::path& shown,
                               Identify identify) {
  Examined examined;
  if (const DWORD type = ::GetFileType(handle); type != FILE_TYPE_DISK) {
    examined.status.kind = kindOfFileType(type);
    return examined;
  }
  TRY_ASSIGN(const OpenInformation information, openInformationOf(handle, shown));
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if ((information.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    TRY_ASSIGN(tag, fileInfoOf<FILE_ATTRIBUTE_TAG_INFO>(handle, FileAttributeTagInfo, shown));
  }
  std::uint64_t index = 0;
  if (identify == Identify::kYes) {
    TRY_ASSIGN(index, fileIndexOf(handle, shown));
  }
  const FileKind kind = KindOfAttributes(information.attributes, tag.ReparseTag);
  examined.attributes = information.attributes;
  examined.status = {.kind = kind,
                     .mode = ModeOfAttributes(name, information.attributes),
                     .size = kind == FileKind::kRegular ? information.size : 0,
                     .modified = information.written,
                     .changed = 0,
                     .identity = {volume, index}};
  return examined;
}

// A listed entry's status; of kind kOther for a reparse point, whose kind the listing does not settle.
EntryStatus listedStatus(std::wstring_view name, const WIN32_FIND_DATAW& found) {
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {};
  const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {.kind = directory ? FileKind::kDirectory : FileKind::kRegular,
          .mode = ModeOfAttributes(name, found.dwFileAttributes),
          .size = directory ? 0 : std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow,
          .modified = static_cast<std::int64_t>(std::uint64_t{found.ftLastWriteTime.dwHighDateTime} << 32 |
                                                found.ftLastWriteTime.dwLowDateTime),
          .changed = 0,
          .identity = {}};
}

class WinFile final : public TreeHost::File {
 public:
  WinFile(Handle opened, std::wstring listedName, fs::path shown)
      : handle(std::move(opened)), name(std::move(listedName)), path(std::move(shown)) {}
  Handle handle;
  std::wstring name;
  fs::path path;
};

class WinDirectory final : public TreeHost::Directory {
 public:
  WinDirectory(fs::path shown, std::wstring system, Handle held, std::uint64_t onVolume)
      : path(std::move(shown)), systemPath(std::move(system)), handle(std::move(held)), volume(onVolume) {}
  fs::path path;            // as the caller named the top, then the names below it
  std::wstring systemPath;  // the same in the "\\?\" form
  Handle handle;            // the hold
  std::uint64_t volume;     // the top's
};

class WinHost final : public TreeHost {
 public:
  util::Result<std::unique_ptr<Directory>> OpenTop(const fs::path& path) override {
    TRY(RefuseIfInterrupted("lstat", path));
    const std::wstring systemPath = LongPath(path);
    if (::GetFileAttributesW(systemPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return util::Fail(PathError("lstat", path, LastRuntimeError()));
    }
    // The top may be reached through links.
    TRY_ASSIGN(Handle handle,
               openPath(systemPath, path, "open", kDirectoryAccess, kShareHeld, FILE_FLAG_BACKUP_SEMANTICS));
    TRY_ASSIGN(const std::uint64_t volume, volumeOf(handle.get(), path));
    TRY_ASSIGN(const Examined examined, examine(handle.get(), volume, path.native(), path, Identify::kNo));
    if (examined.status.kind != FileKind::kDirectory) return util::Fail(PathError("open", path, ErrnoCode(ENOTDIR)));
    return std::make_unique<WinDirectory>(path, systemPath, std::move(handle), volume);
  }

  util::Result<std::unique_ptr<Directory>> OpenDirectory(Directory& parent, const ListedEntry& entry,
                                                         EntryStatus& status) override {
    const auto& dir = static_cast<const WinDirectory&>(parent);
    const fs::path path = PathOf(parent, entry);
    std::wstring systemPath = childSystemPath(dir.systemPath, entry.hostName);
    TRY_ASSIGN(Handle handle, openPath(systemPath, path, "open", kDirectoryAccess, kShareHeld, kAsItself));
    TRY_ASSIGN(const Examined examined, examine(handle.get(), dir.volume, entry.hostName, path, Identify::kNo));
    if (examined.status.kind != FileKind::kDirectory) return util::Fail(PathError("open", path, ErrnoCode(ENOTDIR)));
    status = examined.status;
    return std::make_unique<WinDirectory>(path, std::move(systemPath), std::move(handle), dir.volume);
  }

  util::Result<std::vector<ListedEntry>> List(Directory& directory) override {
    const auto& dir = static_cast<const WinDirectory&>(directory);
    TRY(RefuseIfInterrupted("open", dir.path));
    const std::wstring pattern = childSystemPath(dir.systemPath, L"*");
    WIN32_FIND_DATAW found{};
    HANDLE first = INVALID_HANDLE_VALUE;
    const unsigned long opened = RetryWhileShared([&] {
      first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
      return first == INVALID_HANDLE_VALUE ? LastFileError() : ERROR_SUCCESS;
    });
    // A drive's empty root has not even "." to list.
    if (first == INVALID_HANDLE_VALUE && opened == ERROR_FILE_NOT_FOUND) return std::vector<ListedEntry>();
    if (first == INVALID_HANDLE_VALUE) return util::Fail(PathError("open", dir.path, RuntimeError(opened)));
    const std::unique_ptr<void, decltype(&::FindClose)> find(first, &::FindClose);
    std::vector<FoundRecord> records;
    std::map<std::wstring, EntryStatus> statuses;
    do {
      const std::wstring_view name = found.cFileName;
      records.push_back({std::u16string(name.begin(), name.end()), found.dwFileAttributes, found.dwReserved0});
      statuses.emplace(std::wstring(name), listedStatus(name, found));
    } while (::FindNextFileW(find.get(), &found));
    if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
      return util::Fail(PathError("readdir", dir.path, RuntimeError(error)));
    }
    std::vector<ListedEntry> entries = ListingOf(records);
    // A plain file or directory's status is what the listing says: it is opened without asking again. A
    // reparse point's is asked of the entry itself.
    for (ListedEntry& entry : entries) {
      if (const EntryStatus& status = statuses.at(entry.hostName); status.kind != FileKind::kOther) {
        entry.status = status;
      }
    }
    return entries;
  }

  util::Result<EntryStatus> Status(Directory& parent, const ListedEntry& entry) override {
    const fs::path path = PathOf(parent, entry);
    TRY_ASSIGN(const Handle handle,
               openEntry(parent, entry, path, "lstat", FILE_READ_ATTRIBUTES, kShareAll, kAsItself));
    TRY_ASSIGN(const Examined examined,
               examine(handle.get(), directoryVolume(parent), entry.hostName, path, Identify::kYes));
    return examined.status;
  }

  util::Result<std::unique_ptr<File>> OpenFile(Directory& parent, const ListedEntry& entry,
                                               EntryStatus& status) override {
    fs::path path = PathOf(parent, entry);
    constexpr DWORD kRead = FILE_FLAG_SEQUENTIAL_SCAN;
    if (entry.status && entry.status->kind == FileKind::kRegular) {
      // As listed: opened as itself, so that a link put in its place since is not followed (and a
      // directory not opened at all); what took its place shows in the status after the read.
      TRY_ASSIGN(Handle handle, openEntry(parent, entry, path, "open", GENERIC_READ, kShareHeld,
                                          FILE_FLAG_OPEN_REPARSE_POINT | kRead));
      status = *entry.status;
      return std::make_unique<WinFile>(std::move(handle), entry.hostName, std::move(path));
    }
    TRY_ASSIGN(Handle handle, openEntry(parent, entry, path, "open", GENERIC_READ, kShareHeld, kAsItself | kRead));
    const std::uint64_t volume = directoryVolume(parent);
    TRY_ASSIGN(Examined examined, examine(handle.get(), volume, entry.hostName, path, Identify::kNo));
    if (examined.status.kind != FileKind::kRegular) return util::Fail(NotRegularFile(path, examined.status.kind));
    if ((examined.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A reparse point that is no link (a cloud placeholder, a deduplicated file) gives its contents only
      // through its filter, which opening it as itself passes by: it is opened again the usual way, and
      // must still be the file that was checked.
      TRY_ASSIGN(const std::uint64_t index, fileIndexOf(handle.get(), path));
      const FileIdentity checked{volume, index};
      TRY_ASSIGN(handle, openEntry(parent, entry, path, "open", GENERIC_READ, kShareHeld,
                                   FILE_FLAG_BACKUP_SEMANTICS | kRead));
      TRY_ASSIGN(examined, examine(handle.get(), volume, entry.hostName, path, Identify::kYes));
      if (examined.status.identity != checked || examined.status.kind != FileKind::kRegular) {
        return util::Fail(util::Format("%s was replaced during the copy", PathText(path)));
      }
    }
    status = examined.status;
    return std::make_unique<WinFile>(std::move(handle), entry.hostName, std::move(path));
  }

  util::Result<std::size_t> Read(File& file, char* buffer, std::size_t size) override {
    auto& opened = static_cast<WinFile&>(file);
    TRY(RefuseIfInterrupted("read", opened.path));
    DWORD got = 0;
    if (!::ReadFile(opened.handle.get(), buffer, static_cast<DWORD>(std::min(size, kMaxRead)), &got, nullptr)) {
      return util::Fail(PathError("read", opened.path, LastRuntimeError()));
    }
    return std::size_t{got};
  }

  // After the file was read, what tells whether it changed: its size and last write time.
  util::Result<EntryStatus> Status(File& file) override {
    auto& opened = static_cast<WinFile&>(file);
    TRY_ASSIGN(const OpenInformation information, openInformationOf(opened.handle.get(), opened.path));
    // A file opened as listed may have given its place to a link or a directory meanwhile.
    if ((information.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      return util::Fail(ChangedWhileRead(opened.path));
    }
    return EntryStatus{.kind = FileKind::kRegular,
                       .mode = ModeOfAttributes(opened.name, information.attributes),
                       .size = information.size,
                       .modified = information.written,
                       .changed = 0,
                       .identity = {}};
  }

  util::Result<std::string> ReadLink(Directory& parent, const ListedEntry& entry) override {
    const fs::path path = PathOf(parent, entry);
    TRY_ASSIGN(const Handle handle,
               openEntry(parent, entry, path, "readlink", FILE_READ_ATTRIBUTES, kShareAll, kAsItself));
    std::string data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, '\0');
    DWORD got = 0;
    if (!::DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           static_cast<DWORD>(data.size()), &got, nullptr)) {
      const DWORD error = ::GetLastError();
      // What readlink says of an entry that is no link.
      if (error == ERROR_NOT_A_REPARSE_POINT) return util::Fail(PathError("readlink", path, ErrnoCode(EINVAL)));
      return util::Fail(PathError("readlink", path, RuntimeError(error)));
    }
    data.resize(got);
    auto target = ReparseTargetOf(data);
    if (!target) return util::Fail(PathError("readlink", path, ErrnoCode(EINVAL)));
    return std::move(*target);
  }

  fs::path PathOf(const Directory& parent, const ListedEntry& entry) const override {
    return childPath(static_cast<const WinDirectory&>(parent).path, entry.hostName);
  }

  fs::path PathOf(const Directory& directory) const override {
    return static_cast<const WinDirectory&>(directory).path;
  }

  bool MayBeSameName(std::string_view a, std::string_view b) const override {
    const std::wstring wideA = util::Utf8ToWide(a);
    const std::wstring wideB = util::Utf8ToWide(b);
    return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
  }

  std::optional<FileIdentity> IdentityOf(const fs::path& path) override {
    const auto handle = openPath(LongPath(path), path, "open", FILE_READ_ATTRIBUTES, kShareAll, kAsItself);
    if (!handle) return std::nullopt;
    const auto volume = volumeOf(handle->get(), path);
    if (!volume) return std::nullopt;
    const auto examined = examine(handle->get(), *volume, path.native(), path, Identify::kYes);
    if (!examined) return std::nullopt;
    return examined->status.identity;
  }

  std::optional<FileIdentity> IdentityOf(Directory& parent, const ListedEntry& entry) override {
    const auto status = Status(parent, entry);
    if (!status) return std::nullopt;
    return status->identity;
  }

 private:
  static std::uint64_t directoryVolume(const Directory& parent) {
    return static_cast<const WinDirectory&>(parent).volume;
  }

  static util::Result<Handle> openEntry(const Directory& parent, const ListedEntry& entry, const fs::path& shown,
                                        std::string_view operation, DWORD access, DWORD share, DWORD flags) {
    const auto& dir = static_cast<const WinDirectory&>(parent);
    return openPath(childSystemPath(dir.systemPath, entry.hostName), shown, operation, access, share, flags);
  }
};

}  // namespace

TreeHost& HostTree() {
  static WinHost host;
  return host;
}

}  // namespace vardoutil

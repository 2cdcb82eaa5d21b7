// CopyDir on Windows: one listing per directory tells each entry's attributes and size, so a file costs an
// open, its reads and a close; only a reparse point (a link, a junction) is asked about by its path, and
// followed, as the status here has always taken it.
#include <windows.h>
// windows.h names its own CopyFile by a macro; copy_file.h declares ours.
#undef CopyFile

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/utf16.h"
#include "vardoutil/fs/attributes_win32.h"
#include "vardoutil/fs/copy_dir.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/long_path_win32.h"
#include "vardoutil/fs/path_error.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// Bytes read at a time: few calls per file, and a large file still moves the progress as it goes.
constexpr DWORD kChunk = 1 << 20;

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle adopt(HANDLE handle) { return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }

struct FindCloser {
  void operator()(HANDLE handle) const { ::FindClose(handle); }
};

struct Listed {
  // As the listing spells it, which is how the entry is opened: in a case-sensitive folder another case
  // may name another file.
  std::wstring name;
  std::string text;  // UTF-8, for the order and the consumer
  DWORD attributes = 0;
  std::uint64_t size = 0;
};

util::Result<std::vector<Listed>> listDirectory(const fs::path& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE first = ::FindFirstFileExW(LongPath(path / L"*").c_str(), FindExInfoBasic, &found,
                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) return util::Fail(PathError("open", path, LastRuntimeError()));
  const std::unique_ptr<void, FindCloser> find(first);
  std::vector<Listed> entries;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({std::wstring(name), util::Utf16ToUtf8(name), found.dwFileAttributes,
                       std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow});
  } while (::FindNextFileW(find.get(), &found));
  if (const DWORD error = ::GetLastError(); error != ERROR_NO_MORE_FILES) {
    return util::Fail(PathError("readdir", path, RuntimeError(error)));
  }
  std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.text < b.text; });
  return entries;
}

struct Found {
  FileKind kind = FileKind::kRegular;
  std::uint32_t mode = 0;
  std::uint64_t size = 0;
};

util::Result<Found> statusOf(const fs::path& path, const Listed& listed) {
  if ((listed.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    TRY_ASSIGN(const PathStatus status, LstatPath(path));
    return Found{status.kind, status.mode, status.size};
  }
  if ((listed.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Found{FileKind::kDirectory, ModeOfAttributes(listed.name, listed.attributes), 0};
  }
  return Found{FileKind::kRegular, ModeOfAttributes(listed.name, listed.attributes), listed.size};
}

// Win32 takes some names for devices wherever they stand in a path not in the "\\?\" form ("NUL",
// "aux.txt", "COM1 .log"), and opening one opens the device. Only such names cost the question of what
// was opened; the test may take in more names than the system does.
bool mayNameDevice(std::wstring_view name) {
  std::wstring_view stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  std::wstring upper(stem);
  for (wchar_t& c : upper) c = c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c;
  if (upper.size() == 4) return upper.starts_with(L"COM") || upper.starts_with(L"LPT");
  return upper == L"CON" || upper == L"PRN" || upper == L"AUX" || upper == L"NUL" || upper == L"CONIN$" ||
         upper == L"CONOUT$";
}

FileKind openedKind(HANDLE handle) {
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: return FileKind::kRegular;
    case FILE_TYPE_CHAR: return FileKind::kCharDevice;
    case FILE_TYPE_PIPE: return FileKind::kFifo;
    default: return FileKind::kOther;
  }
}

util::Result<Handle> openSource(const fs::path& path, std::wstring_view name) {
  Handle in = adopt(::CreateFileW(LongPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in) return util::Fail(PathError("open", path, LastRuntimeError()));
  if (mayNameDevice(name)) {
    if (const FileKind kind = openedKind(in.get()); kind != FileKind::kRegular) {
      return util::Fail(NotRegularFile(path, kind));
    }
  }
  return in;
}

// A staged file is always new, and an existing one is never opened: in a case-sensitive project "cmd/MAIN"
// must not land in the file "cmd/main" made in a copy that knows no case.
util::Result<Handle> createFile(const fs::path& path, std::uint32_t mode) {
  // Made read-only at once when the source is; the handle that creates it may still write.
  const DWORD attributes = (mode & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  Handle out = adopt(::CreateFileW(LongPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   attributes | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out) return util::Fail(PathError("open", path, LastRuntimeError()));
  return out;
}

util::Result<> writeAll(HANDLE out, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    DWORD put = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kChunk));
    if (!::WriteFile(out, bytes.data(), chunk, &put, nullptr)) {
      return util::Fail(PathError("write", path, LastRuntimeError()));
    }
    bytes.remove_prefix(put);
  }
  return {};
}

util::Result<> closeFile(Handle out, const fs::path& path) {
  if (!::CloseHandle(out.release())) return util::Fail(PathError("write", path, LastRuntimeError()));
  return {};
}

// Which file a path names, so that an entry can be told to be the same as a path spelt otherwise.
struct Identity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> identityOf(const fs::path& path) {
  const Handle handle = adopt(::CreateFileW(LongPath(path).c_str(), 0,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
  return Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

struct LeftOut {
  std::wstring name;
  fs::path path;
};

bool sameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// A directory whose bits keep its owner out (read-only) could not receive its own contents; it is created
// open to the owner and gets its exact bits once the whole copy is done.
struct PendingMode {
  fs::path target;
  fs::perms mode;
};

// A directory being walked: its source, its copy (null when it is not in the copy) and its path as the
// consumer sees it ("" at the top).
struct Level {
  const fs::path& source;
  const fs::path* target;
  const std::string& path;
};

class Walker {
 public:
  Walker(CopyConsumer& consumer, const CopyOptions& options) : consumer_(consumer), progress_(options.progress) {
    for (const fs::path& path : options.leaveOut) leftOut_.push_back({CleanPath(path).filename().native(), path});
  }

  util::Result<> Walk(const fs::path& source, const fs::path& destination) {
    TRY_ASSIGN(const PathStatus root, LstatPath(source));
    if (root.kind != FileKind::kDirectory) return util::Fail(PathError("open", source, ErrnoCode(ENOTDIR)));
    TRY(MakeDir(destination, fs::perms::all));
    return children({source, &destination, ""});
  }

  void RestoreModes() {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      std::error_code ignored;
      fs::permissions(fs::path(LongPath(it->target)), it->mode, ignored);
    }
  }

 private:
  util::Result<> children(const Level& level) {
    TRY_ASSIGN(const std::vector<Listed> entries, listDirectory(level.source));
    for (const Listed& listed : entries) TRY(entry(level, listed));
    return {};
  }

  util::Result<> entry(const Level& level, const Listed& listed) {
    const fs::path source = level.source / listed.name;
    if (isLeftOut(listed.name, source)) return {};
    TRY_ASSIGN(const Found found, statusOf(source, listed));
    const std::string path = level.path.empty() ? listed.text : level.path + "/" + listed.text;
    const EntryRoute route = consumer_.Route(path, found.kind);
    std::optional<fs::path> target;
    if (route.copy && level.target) target = *level.target / listed.name;
    const fs::path* copy = target ? &*target : nullptr;
    if (found.kind == FileKind::kDirectory) return directory(source, copy, path, found.mode, route.hand);
    return file(source, listed.name, copy, path, found, route.hand);
  }

  // Compared by name first, so that only a name that matches costs the question of which file it is; asked
  // then, so that what is made after the walk began (the copy itself) is known too.
  bool isLeftOut(std::wstring_view name, const fs::path& source) const {
    return std::any_of(leftOut_.begin(), leftOut_.end(), [&](const LeftOut& out) {
      if (!sameNameIgnoringCase(name, out.name)) return false;
      const auto identity = identityOf(source);
      return identity && identity == identityOf(out.path);
    });
  }

  util::Result<> directory(const fs::path& source, const fs::path* target, const std::string& path,
                           std::uint32_t mode, bool hand) {
    if (target) TRY(makeDirectory(*target, static_cast<fs::perms>(mode)));
    if (hand) {
      consumer_.Entry({.path = path, .kind = FileKind::kDirectory, .mode = mode, .size = 0, .linkTarget = {}});
    }
    return children({source, target, path});
  }

  // Always new, for the same reason as a staged file.
  util::Result<> makeDirectory(const fs::path& target, fs::perms mode) {
    if (!::CreateDirectoryW(LongPath(target).c_str(), nullptr)) {
      return util::Fail(PathError("mkdir", target, LastRuntimeError()));
    }
    if ((mode & fs::perms::owner_all) != fs::perms::owner_all) pending_.push_back({target, mode});
    return {};
  }

  util::Result<> file(const fs::path& source, std::wstring_view name, const fs::path* target, const std::string& path,
                      const Found& found, bool hand) {
    if (!target && !hand) {
      // Opened, so that it fails as a copy would, and closed unread.
      TRY(openSource(source, name));
      return {};
    }
    if (const EarlyFile* early = consumer_.ReadBefore(path)) return fromMemory(*early, target, path, hand);
    TRY_ASSIGN(const Handle in, openSource(source, name));
    Handle out;
    if (target) {
      TRY_ASSIGN(out, createFile(*target, found.mode));
    }
    if (hand) {
      consumer_.Entry(
          {.path = path, .kind = FileKind::kRegular, .mode = found.mode, .size = found.size, .linkTarget = {}});
    }
    TRY(pass(in.get(), source, out.get(), target, found.size, hand));
    if (out) TRY(closeFile(std::move(out), *target));
    return {};
  }

  // Up to the size the listing gave, each piece counted as soon as it is read.
  util::Result<> pass(HANDLE in, const fs::path& source, HANDLE out, const fs::path* target, std::uint64_t size,
                      bool hand) {
    buffer_.resize(kChunk);
    for (std::uint64_t left = size; left > 0;) {
      const auto want = static_cast<DWORD>(std::min<std::uint64_t>(left, kChunk));
      DWORD got = 0;
      if (!::ReadFile(in, buffer_.data(), want, &got, nullptr)) {
        return util::Fail(PathError("read", source, LastRuntimeError()));
      }
      if (got == 0) break;
      if (progress_) progress_->done += got;
      const std::string_view bytes(buffer_.data(), got);
      if (hand) consumer_.Contents(bytes);
      if (out) TRY(writeAll(out, bytes, *target));
      left -= got;
    }
    return {};
  }

  util::Result<> fromMemory(const EarlyFile& early, const fs::path* target, const std::string& path, bool hand) {
    const std::uint32_t mode = early.mode & 0777;
    if (target) {
      TRY_ASSIGN(Handle out, createFile(*target, mode));
      TRY(writeAll(out.get(), early.contents, *target));
      TRY(closeFile(std::move(out), *target));
    }
    if (hand) {
      consumer_.Entry(
          {.path = path, .kind = FileKind::kRegular, .mode = mode, .size = early.contents.size(), .linkTarget = {}});
      if (!early.contents.empty()) consumer_.Contents(early.contents);
    }
    if (progress_) progress_->done += early.contents.size();
    return {};
  }

  CopyConsumer& consumer_;
  ByteProgress* progress_;
  std::vector<LeftOut> leftOut_;
  std::vector<PendingMode> pending_;
  std::vector<char> buffer_;
};

}  // namespace

util::Result<> CopyDir(const fs::path& source, const fs::path& destination, CopyConsumer& consumer,
                       const CopyOptions& options) {
  Walker walker(consumer, options);
  auto walked = walker.Walk(source, destination);
  walker.RestoreModes();
  return walked;
}

}  // namespace vardoutil

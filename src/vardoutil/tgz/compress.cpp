// CompressMultipleToTgz: walks the listed paths and streams their entries through a tar writer into a
// gzip writer into the output file.
#include "vardoutil/tgz/compress.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "util/format.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/os_file.h"
#include "vardoutil/fs/path_status.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);
constexpr std::size_t kCopyBufferSize = 128 * 1024;

std::string_view volumeOf(std::string_view path) {
  const bool drive = kSeparator == '\\' && path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive ? path.substr(0, 2) : std::string_view{};
}

// The last element of a cleaned path; the root for a root.
std::string baseName(std::string_view cleaned) {
  cleaned.remove_prefix(volumeOf(cleaned).size());
  if (cleaned == std::string_view(&kSeparator, 1)) return std::string(1, kSeparator);
  const std::size_t slash = cleaned.rfind(kSeparator);
  return std::string(slash == std::string_view::npos ? cleaned : cleaned.substr(slash + 1));
}

std::string archiveName(std::string name) {
  std::replace(name.begin(), name.end(), kSeparator, '/');
  return name;
}

class Archiver {
 public:
  Archiver(TarWriter& tar, const TgzWriteOptions& options)
      : tar_(tar), options_(options), buffer_(std::make_unique<char[]>(kCopyBufferSize)) {}

  util::Result<> Add(const fs::path& listed) {
    const std::string cleaned = CleanPathText(PathText(listed));
    const fs::path path = PathFromText(cleaned);
    TRY_ASSIGN(const PathStatus status, LstatPath(path));
    const std::string rootName = baseName(cleaned);
    if (status.kind == FileKind::kDirectory) return walk(path, status, rootName);
    return store(path, status, archiveName(rootName));
  }

 private:
  // Depth first, each directory before its contents, names in byte order, links not followed.
  util::Result<> walk(const fs::path& path, const PathStatus& status, const std::string& name) {
    TRY(store(path, status, archiveName(CleanPathText(name))));
    if (status.kind != FileKind::kDirectory) return {};
    TRY_ASSIGN(const auto children, ListDirectory(path));
    for (const std::string& child : children) {
      const fs::path childPath = path / PathFromText(child);
      TRY_ASSIGN(const PathStatus childStatus, LstatPath(childPath));
      TRY(walk(childPath, childStatus, name + kSeparator + child));
    }
    return {};
  }

  util::Result<> store(const fs::path& path, const PathStatus& status, std::string name) {
    TarEntry entry;
    entry.name = std::move(name);
    entry.mode = status.mode;
    entry.mtime = status.mtimeSeconds + (status.mtimeNanoseconds >= 500'000'000 ? 1 : 0);
    if (options_.mtimeCeiling) entry.mtime = std::min(entry.mtime, *options_.mtimeCeiling);
    switch (status.kind) {
      case FileKind::kRegular:
        entry.type = tar::type::kRegular;
        entry.size = status.size;
        break;
      case FileKind::kDirectory: entry.type = tar::type::kDirectory; break;
      case FileKind::kSymlink: {
        entry.type = tar::type::kSymlink;
        TRY_ASSIGN(entry.linkTarget, ReadLinkTarget(path));
        break;
      }
      case FileKind::kCharDevice: entry.type = tar::type::kCharDevice; break;
      case FileKind::kBlockDevice: entry.type = tar::type::kBlockDevice; break;
      case FileKind::kFifo: entry.type = tar::type::kFifo; break;
      case FileKind::kSocket:
        return util::Fail(util::Format("cannot archive %s: sockets are not supported", PathText(path)));
      case FileKind::kOther:
        return util::Fail(util::Format("cannot archive %s: unknown file type", PathText(path)));
    }
    TRY(tar_.WriteHeader(entry));
    if (entry.type != tar::type::kRegular) return {};
    if (options_.beforeCopy) options_.beforeCopy(path);
    return copyContents(path, entry.size);
  }

  // The header already holds the size from the status, so a file that changed since must fail here:
  // a short entry would shift every later header and a long one would be cut silently.
  util::Result<> copyContents(const fs::path& path, std::uint64_t size) {
    TRY_ASSIGN(OsFile file, OsFile::OpenRead(path));
    std::uint64_t copied = 0;
    for (;;) {
      TRY_ASSIGN(const std::size_t got, file.Read(buffer_.get(), kCopyBufferSize));
      if (got == 0) break;
      if (got > size - copied) {
        return util::Fail(util::Format("file %s grew while being archived", PathText(path)));
      }
      TRY(tar_.Write({buffer_.get(), got}));
      copied += got;
      if (options_.progress) options_.progress->done += got;
    }
    if (copied < size) return util::Fail(util::Format("file %s shrank while being archived", PathText(path)));
    (void)file.Close();
    return {};
  }

  TarWriter& tar_;
  const TgzWriteOptions& options_;
  std::unique_ptr<char[]> buffer_;
};

void keepFirstFailure(util::Result<>& result, util::Result<> step) {
  if (result && !step) result = std::move(step);
}

}  // namespace

util::Result<> WriteTarEntries(TarWriter& tar, const std::vector<fs::path>& paths, const TgzWriteOptions& options) {
  Archiver archiver(tar, options);
  for (const fs::path& path : paths) TRY(archiver.Add(path));
  return {};
}

util::Result<> WriteTgz(util::ByteSink& out, const std::vector<fs::path>& paths, const TgzWriteOptions& options) {
  GzipWriter gzip(out, options.gzip);
  TarWriter tar(gzip);
  if (options.progress) options.progress->total = RegularFileBytes(paths);
  util::Result<> result = WriteTarEntries(tar, paths, options);
  // Every layer is closed whatever happened; the first failure decides the result. A failure while
  // closing (the compressed tail or trailer could not be written: a full disk, a file-size limit)
  // means the archive is cut short, so it must not pass for whole. The tar writer also leaves out the
  // end-of-archive marker after an incomplete entry.
  keepFirstFailure(result, tar.Close());
  keepFirstFailure(result, gzip.Close());
  return result;
}

util::Result<> CompressMultipleToTgz(const fs::path& outputPath, const std::vector<fs::path>& paths,
                                     const TgzWriteOptions& options) {
  TRY_ASSIGN(OsFile output, OsFile::Create(outputPath));
  util::Result<> result = WriteTgz(output, paths, options);
  keepFirstFailure(result, output.Close());
  return result;
}

}  // namespace vardoutil

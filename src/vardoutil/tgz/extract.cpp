// Unpacking tar archives into a directory: choosing gzip or plain tar, the confinement checks and the action
// of each entry type.
#include "vardoutil/tgz/extract.h"

#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "util/format.h"
#include "vardoutil/fs/directory.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/status.h"
#include "vardoutil/tgz/buffered_reader.h"
#include "vardoutil/tgz/extract_fs.h"
#include "vardoutil/tgz/extract_paths.h"
#include "vardoutil/tgz/file_reader.h"
#include "vardoutil/tgz/gzip_reader.h"

namespace fs = std::filesystem;

namespace vardoutil {
namespace {

constexpr std::uint32_t kParentMode = 0755;
constexpr std::size_t kExtractBufferSize = 32 * 1024;

bool isExtracted(char typeflag) {
  return typeflag == tar::type::kRegular || typeflag == tar::type::kHardLink ||
         typeflag == tar::type::kSymlink || typeflag == tar::type::kDirectory;
}

util::Error unsafe(const TarHeader& header, std::string_view reason) {
  return util::Error(util::Format("unsafe tar entry %q: %s", header.name, reason));
}

bool isType(const fs::path& path, FollowLinks follow, EntryType type) {
  const auto found = EntryTypeOf(path, follow);
  return found && *found == type;
}

bool isSymlink(const fs::path& path) { return isType(path, FollowLinks::kNo, EntryType::kSymlink); }

bool existsNoFollow(const fs::path& path) {
  const auto found = EntryTypeOf(path, FollowLinks::kNo);
  return found && *found != EntryType::kMissing;
}

bool isDirectory(const fs::path& path) { return isType(path, FollowLinks::kYes, EntryType::kDirectory); }

// Creates path and its missing ancestors, outermost first, each with mode. Existing directories, links to
// directories included, are left as they are.
util::Result<> makeDirectories(const fs::path& path, std::uint32_t mode) {
  std::vector<fs::path> missing;
  for (fs::path at = path; !at.empty() && !isDirectory(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    TRY(MakeDir(*it, static_cast<fs::perms>(mode)));
  }
  return {};
}

// Checks entries against the destination, whose resolved form is worked out once, when first needed (an
// archive with no entries must not touch the file system).
class Confinement {
 public:
  explicit Confinement(const fs::path& destination) : destination_(destination) {}

  util::Result<> Check(const TarHeader& header, const fs::path& path) {
    if (!IsLocalName(header.name)) return util::Fail(unsafe(header, "path leads outside the destination"));
    TRY(checkResolved(header, path.parent_path(), "parent directory leads outside the destination"));
    if (header.typeflag == tar::type::kRegular && isSymlink(path)) {
      TRY(checkResolved(header, path, "existing symbolic link leads outside the destination"));
    }
    if (header.typeflag == tar::type::kHardLink) {
      const std::string reason = util::Format("link target %q leads outside the destination", header.linkname);
      if (!IsLocalName(header.linkname)) return util::Fail(unsafe(header, reason));
      TRY(checkResolved(header, destination_ / PathFromText(CleanPathText(header.linkname, '/')), reason));
    }
    return {};
  }

 private:
  util::Result<> checkResolved(const TarHeader& header, const fs::path& path, std::string_view reason) {
    if (!resolvedDestination_) {
      auto resolved = ResolvePath(destination_);
      if (!resolved) return util::Fail(unsafe(header, resolved.error().Message()));
      resolvedDestination_ = std::move(*resolved);
    }
    auto resolved = ResolvePath(path);
    if (!resolved) return util::Fail(unsafe(header, resolved.error().Message()));
    if (!IsWithin(*resolved, *resolvedDestination_)) return util::Fail(unsafe(header, reason));
    return {};
  }

  fs::path destination_;
  std::optional<fs::path> resolvedDestination_;
};

util::Result<> copyContents(TarReader& reader, std::FILE* file, const fs::path& path) {
  // The copy buffer is the only one between the archive and the file.
  std::setvbuf(file, nullptr, _IONBF, 0);
  std::vector<char> buffer(kExtractBufferSize);
  for (;;) {
    TRY_ASSIGN(const std::size_t got, reader.Read(buffer));
    if (got == 0) return {};
    if (std::fwrite(buffer.data(), 1, got, file) != got) {
      return util::Fail(PathError("write", path, ErrnoCode(errno)));
    }
  }
}

util::Result<> writeRegular(TarReader& reader, const TarHeader& header, const fs::path& path) {
  TRY(makeDirectories(path.parent_path(), kParentMode));
  TRY_ASSIGN(FileHandle file, MakeRegularFile(path));
  TRY(copyContents(reader, file.get(), path));
  file.reset();
  SetPermissions(path, static_cast<std::uint32_t>(header.mode) & tar::kPermissionBits);
  return {};
}

// Links replace whatever is at their path; a failed removal shows up as the link's own failure.
void clearPath(const fs::path& path) {
  if (!existsNoFollow(path)) return;
  std::error_code ignored;
  fs::remove(path, ignored);
}

util::Result<> writeHardLink(const TarHeader& header, const fs::path& path, const fs::path& destination) {
  TRY(makeDirectories(path.parent_path(), kParentMode));
  const fs::path source = (destination / PathFromText(CleanPathText(header.linkname, '/'))).lexically_normal();
  clearPath(path);
  return MakeHardLink(source, path);
}

util::Result<> writeSymlink(const TarHeader& header, const fs::path& path) {
  TRY(makeDirectories(path.parent_path(), kParentMode));
  clearPath(path);
  return MakeSymlink(header.linkname, path);
}

util::Result<> applyEntry(TarReader& reader, const TarHeader& header, const fs::path& destination,
                          Confinement& confinement) {
  const std::string name = CleanPathText(header.name, '/');
  if (name == ".") {
    // The destination itself, as "tar -C dir ." starts: a directory entry changes nothing, anything else
    // would replace the destination.
    if (header.typeflag == tar::type::kDirectory) return {};
    return util::Fail(unsafe(header, "it would replace the destination"));
  }
  const fs::path path = (destination / PathFromText(name)).lexically_normal();
  TRY(confinement.Check(header, path));
  switch (header.typeflag) {
    case tar::type::kRegular:
      return writeRegular(reader, header, path);
    case tar::type::kHardLink:
      return writeHardLink(header, path, destination);
    case tar::type::kSymlink:
      return writeSymlink(header, path);
    default:
      return makeDirectories(path, static_cast<std::uint32_t>(header.mode) & tar::kPermissionBits);
  }
}

}  // namespace

util::Result<> ExtractTarGzByReader(TarReader& reader, const fs::path& destination) {
  Confinement confinement(destination);
  for (;;) {
    TRY_ASSIGN(const std::optional<TarHeader> header, reader.Next());
    if (!header) return {};
    if (!isExtracted(header->typeflag)) continue;
    TRY(applyEntry(reader, *header, destination, confinement));
  }
}

util::Result<> ExtractTarGzFile(std::FILE* archive, const fs::path& destination) {
  FileReader file(archive, "archive");
  BufferedReader buffered(file);
  TRY_ASSIGN(const std::string_view magic, buffered.Peek(2));
  if (magic == "\x1f\x8b") {
    auto gzip = GzipReader::Open(buffered);
    if (!gzip) return util::Fail(util::Format("gzip failed: %w", gzip.error()));
    TarReader tar(**gzip);
    return ExtractTarGzByReader(tar, destination);
  }
  TarReader tar(buffered);
  return ExtractTarGzByReader(tar, destination);
}

util::Result<> ExtractTarGz(const fs::path& archive, const fs::path& destination) {
  TRY_ASSIGN(FileHandle file, OpenFile(archive, "rb"));
  // The buffered reader above is the only read buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  return ExtractTarGzFile(file.get(), destination);
}

}  // namespace vardoutil

// CopyDir on Windows: a walk by paths through the file-system layer; CopyFile refuses what is not a disk file.
#include <string>
#include <utility>
#include <vector>

#include "util/format.h"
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

// A directory whose bits keep its owner out (0555, 0500) could not receive its own contents; it is
// created open to the owner and gets its exact bits once the whole copy is done.
struct PendingMode {
  fs::path target;
  fs::perms mode;
};

class TreeCopier {
 public:
  TreeCopier(fs::path destination, ByteProgress* copied)
      : destination_(std::move(destination)), copied_(copied) {}

  util::Result<> copy(const fs::path& path, const fs::path& target) {
    // The status follows links here, as the C runtime's always has: a link is copied as what it leads to.
    TRY_ASSIGN(const PathStatus status, LstatPath(path));
    if (status.kind == FileKind::kDirectory) {
      if (isStaging(path)) return {};
      return copyDirectory(path, target, static_cast<fs::perms>(status.mode));
    }
    if (status.kind != FileKind::kRegular) {
      return util::Fail(NotRegularFile(path, status.kind));
    }
    TRY(CopyFile(path, target));
    if (copied_) copied_->done += status.size;
    return {};
  }

  void restoreModes() {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      std::error_code ignored;
      fs::permissions(fs::path(LongPath(it->target)), it->mode, ignored);
    }
  }

 private:
  // A staging directory inside the project (a temporary directory set there) is left out: copying it
  // would copy the copy into itself. Its name is unique enough that only a match is asked about.
  bool isStaging(const fs::path& path) const {
    std::error_code ignored;
    return path.filename() == destination_.filename() && fs::equivalent(path, destination_, ignored);
  }

  util::Result<> copyDirectory(const fs::path& path, const fs::path& target, fs::perms mode) {
    const bool owner_shut_out = (mode & fs::perms::owner_all) != fs::perms::owner_all;
    TRY(MakeDir(target, owner_shut_out ? mode | fs::perms::owner_all : mode));
    // Only the read-only attribute is kept on Windows, so the bits go back as they were.
    if (owner_shut_out && target != destination_) pending_.push_back({target, mode});
    TRY_ASSIGN(const auto names, ListDirectory(path));
    for (const auto& name : names) {
      const fs::path child = PathFromText(name);
      TRY(copy(path / child, target / child));
    }
    return {};
  }

  fs::path destination_;
  ByteProgress* copied_;
  std::vector<PendingMode> pending_;
};

}  // namespace

util::Result<> CopyDir(const fs::path& source, const fs::path& destination) {
  return CopyDir(source, destination, nullptr);
}

util::Result<> CopyDir(const fs::path& source, const fs::path& destination, ByteProgress* copied) {
  TreeCopier copier(destination, copied);
  auto result = copier.copy(source, destination);
  copier.restoreModes();
  return result;
}

// The copy here takes whole trees only; the build copies the project as it always has.
std::optional<std::uint32_t> RoutedCopyMask(const fs::path&) { return std::nullopt; }

util::Result<> CopyDirRouted(const fs::path&, const fs::path&, ByteProgress*, CopyConsumer&) {
  return util::Fail("routed copies are not available on this system");
}

}  // namespace vardoutil

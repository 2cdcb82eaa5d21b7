// CopyDir on Windows: a walk by paths through std::filesystem; CopyFile refuses what is not a disk file.
#include <string>
#include <utility>
#include <vector>

#include "cmd/build/copy_dir.h"
#include "util/format.h"
#include "vardoutil/copy.h"
#include "vardoutil/fs.h"
#include "vardoutil/path_error.h"
#include "vardoutil/path_text.h"

namespace cmd::build {
namespace {

namespace fs = std::filesystem;

vardoutil::FileKind refusedKind(fs::file_type type) {
  if (type == fs::file_type::character) return vardoutil::FileKind::kCharDevice;
  if (type == fs::file_type::fifo) return vardoutil::FileKind::kFifo;
  return vardoutil::FileKind::kOther;
}

// A directory whose bits keep its owner out (0555, 0500) could not receive its own contents; it is
// created open to the owner and gets its exact bits once the whole copy is done.
struct PendingMode {
  fs::path target;
  fs::perms mode;
};

class TreeCopier {
 public:
  explicit TreeCopier(fs::path destination) : destination_(std::move(destination)) {}

  util::Result<> copy(const fs::path& path, const fs::path& target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) return util::Fail(vardoutil::PathError("lstat", path, error));
    if (fs::is_symlink(status)) return copyLink(path, target);
    if (fs::is_directory(status)) {
      if (isStaging(path)) return {};
      return copyDirectory(path, target, status.permissions());
    }
    if (fs::is_regular_file(status)) return vardoutil::CopyFile(path, target);
    return util::Fail(vardoutil::NotRegularFile(path, refusedKind(status.type())));
  }

  void restoreModes() {
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      std::error_code ignored;
      fs::permissions(it->target, it->mode, ignored);
    }
  }

 private:
  // A staging directory inside the project (a temporary directory set there) is left out: copying it
  // would copy the copy into itself. Its name is unique enough that only a match is asked about.
  bool isStaging(const fs::path& path) const {
    std::error_code ignored;
    return path.filename() == destination_.filename() && fs::equivalent(path, destination_, ignored);
  }

  static util::Result<> copyLink(const fs::path& path, const fs::path& target) {
    std::error_code error;
    const fs::path link_text = fs::read_symlink(path, error);
    if (error) return util::Fail(util::Format("readlink: %w", vardoutil::PathError("readlink", path, error)));
    fs::create_symlink(link_text, target, error);
    if (error) return util::Fail(vardoutil::PathError("symlink", link_text, target, error));
    return {};
  }

  util::Result<> copyDirectory(const fs::path& path, const fs::path& target, fs::perms mode) {
    const bool owner_shut_out = (mode & fs::perms::owner_all) != fs::perms::owner_all;
    TRY(vardoutil::MakeDir(target, owner_shut_out ? mode | fs::perms::owner_all : mode));
    if (owner_shut_out && target != destination_) {
      std::error_code error;
      // The umask has already trimmed the bits; only the owner bits added above are taken back.
      const fs::perms created = fs::status(target, error).permissions();
      if (!error) pending_.push_back({target, created & ~(fs::perms::owner_all & ~mode)});
    }
    TRY_ASSIGN(const auto names, vardoutil::ListDirectory(path));
    for (const auto& name : names) {
      const fs::path child = vardoutil::PathFromText(name);
      TRY(copy(path / child, target / child));
    }
    return {};
  }

  fs::path destination_;
  std::vector<PendingMode> pending_;
};

}  // namespace

util::Result<> CopyDir(const fs::path& source, const fs::path& destination) {
  TreeCopier copier(destination);
  auto result = copier.copy(source, destination);
  copier.restoreModes();
  return result;
}

}  // namespace cmd::build

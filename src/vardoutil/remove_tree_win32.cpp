// Removing a tree on Windows, where a read-only attribute keeps a file or directory from being deleted.
#include "vardoutil/exclusive.h"
#include "vardoutil/interrupt_cleanup.h"
#include "vardoutil/path_error.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

// A writer still at work in the tree (the threads of an interrupted build) can add entries while it is
// being removed; each pass removes what it finds, and once the root itself is gone nothing can be added.
constexpr int kPasses = 100;

// Clears the read-only attribute of every entry below path (links are left as they are).
void openUp(const fs::path& path) {
  std::error_code ignored;
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
  std::error_code error;
  for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
}

}  // namespace

util::Result<> RemoveTree(const fs::path& path) {
  std::error_code error;
  for (int pass = 0; pass < kPasses; ++pass) {
    error.clear();
    fs::remove_all(path, error);
    std::error_code gone;
    if (fs::symlink_status(path, gone).type() == fs::file_type::not_found) return {};
    if (error) openUp(path);
  }
  if (!error) error = std::make_error_code(std::errc::directory_not_empty);
  return util::Fail(PathError("remove", path, error));
}

// The other threads go on while the console's handler runs, so the allocator is free to use.
void RemoveForInterrupt(const fs::path& path) noexcept {
  try {
    (void)RemoveTree(path);
  } catch (...) {
  }
}

}  // namespace vardoutil

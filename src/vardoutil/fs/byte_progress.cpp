// Sizing an operation for its progress display.
#include "vardoutil/fs/byte_progress.h"

namespace vardoutil {
namespace {

namespace fs = std::filesystem;

std::uint64_t regularBytes(const fs::directory_entry& entry) {
  std::error_code error;
  // is_regular_file follows links, so without the second test a link would count its target's
  // bytes.
  if (!entry.is_regular_file(error) || entry.is_symlink(error)) return 0;
  const std::uintmax_t size = entry.file_size(error);
  return error ? 0 : size;
}

}  // namespace

// Overlapping paths are counted once for each mention.
std::uint64_t RegularFileBytes(const std::vector<fs::path>& paths) {
  std::uint64_t total = 0;
  for (const fs::path& path : paths) {
    std::error_code error;
    const fs::directory_entry root(path, error);
    if (error) continue;
    total += regularBytes(root);
    // A root that is a link is not walked, as the iterator would enter its target.
    if (!root.is_directory(error) || root.is_symlink(error)) continue;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
    // An error ends this root's walk but keeps the bytes counted so far.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) total += regularBytes(*it);
  }
  return total;
}

}  // namespace vardoutil

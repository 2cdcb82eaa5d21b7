/*
 * Extracts archives held in memory and turns the resulting tree into lines a test can compare.
 * ExtractBytes passes through a temporary file, since the extractor reads from an open file.
 * ListTree then describes the destination, and CanCreateSymlinks tells a test beforehand whether
 * links can be made at all.
 */
#include "testing/extracting.h"

#include <algorithm>
#include <functional>
#include <random>
#include <system_error>

#include "testing/files.h"
#include "vardoutil/fs/open_file.h"
#include "vardoutil/tgz/extract.h"

namespace test_support {

namespace fs = std::filesystem;

util::Result<> ExtractBytes(std::string_view archive, const fs::path& destination) {
  // The random number keeps test programs that run at the same time from sharing a file.
  const fs::path file = fs::temp_directory_path() / ("ostrel_archive_" + std::to_string(std::random_device{}()));
  WriteFile(file, archive);
  // Removed once closed: Windows keeps an open file.
  util::Result<> extracted = [&]() -> util::Result<> {
    auto handle = vardoutil::OpenFile(file, "rb");
    if (!handle) return util::Fail(handle.error());
    return vardoutil::ExtractTarGzFile(handle->get(), destination);
  }();
  std::error_code ignored;
  fs::remove(file, ignored);
  return extracted;
}

std::vector<std::string> ListTree(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code error;
  // A root that cannot be opened gives an empty list instead of an exception.
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it); it.increment(error)) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    // Asked before is_directory, which follows links and would list a link to a directory as "d".
    if (it->is_symlink(error)) {
      out.push_back("l " + name + " -> " + fs::read_symlink(it->path(), error).generic_string());
    } else if (it->is_directory(error)) {
      out.push_back("d " + name);
    } else {
      // Long contents by length and hash, so that a failure stays readable.
      const std::string contents = ReadFile(it->path());
      out.push_back("f " + name + "=" +
                    (contents.size() <= 40 ? contents
                                           : std::to_string(contents.size()) + " bytes #" +
                                                 std::to_string(std::hash<std::string>{}(contents))));
    }
  }
  // Directory iteration has no fixed order, so expected lists are written in sorted order.
  std::sort(out.begin(), out.end());
  return out;
}

bool CanCreateSymlinks(const fs::path& scratch) {
  std::error_code error;
  // The target need not exist: a dangling link is enough for the probe.
  fs::create_symlink("target", scratch / "symlink-probe", error);
  if (error) return false;
  fs::remove(scratch / "symlink-probe", error);
  return true;
}

}  // namespace test_support

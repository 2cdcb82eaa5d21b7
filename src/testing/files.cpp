/*
 * Writes and reads test files in binary mode, so that line breaks stay as given on every host.
 * WriteTree sends its file nodes through WriteFile, and failed writes and reads are reported as
 * test failures.
 */
#include "testing/files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

void WriteTree(const fs::path& root, const std::vector<Node>& nodes) {
  for (const Node& node : nodes) {
    const fs::path path = root / fs::path(node.path);
    if (!node.path.empty() && node.path.back() == '/') {
      fs::create_directories(path);
    } else {
      WriteFile(path, node.content);
    }
  }
}

void WriteFile(const fs::path& path, std::string_view contents) {
  // A bare file name has an empty parent, which create_directories would reject.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Flushing brings out errors still hidden in the buffer, and a failed open shows here too.
  EXPECT_TRUE(file.flush()) << "cannot write " << path.string();
}

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path.string();
    return {};
  }
  std::ostringstream out;
  out << file.rdbuf();
  return out.str();
}

std::string Utf8Text(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::uint32_t ModeOf(const fs::path& path) {
  std::error_code error;
  // A missing path has perms::unknown (0xFFFF), which the mask turns into 07777, not 0.
  return static_cast<std::uint32_t>(fs::symlink_status(path, error).permissions()) & 07777;
}

}  // namespace test_support

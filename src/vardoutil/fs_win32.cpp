// The file-system layer on Windows, where the system takes paths in UTF-16 and the program's text is UTF-8.
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "vardoutil/fs.h"
#include "vardoutil/open_file.h"
#include "vardoutil/path_text.h"

namespace vardoutil {

namespace fs = std::filesystem;

std::string PathText(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathFromText(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

bool IsFileExist(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return status.type() != fs::file_type::not_found;
}

// Permission bits reduce to a read-only flag here; a new directory is writable.
util::Result<> MakeDir(const fs::path& path, fs::perms, ReasonCase reasonCase) {
  std::error_code error;
  fs::create_directory(path, error);
  if (error) return util::Fail(PathError("mkdir", path, error, reasonCase));
  return {};
}

util::Result<std::vector<std::string>> ListDirectory(const fs::path& path) {
  std::error_code error;
  fs::directory_iterator it(path, error);
  std::vector<std::string> names;
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    names.push_back(PathText(it->path().filename()));
  }
  if (error) return util::Fail(PathError("open", path, error));
  std::sort(names.begin(), names.end());
  return names;
}

util::Result<FileHandle> OpenFile(const fs::path& path, const char* mode, ReasonCase reasonCase) {
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  errno = 0;
  FileHandle file(::_wfopen(path.c_str(), wideMode.c_str()));
  if (!file) return util::Fail(PathError("open", path, ErrnoCode(errno), reasonCase));
  return file;
}

}  // namespace vardoutil

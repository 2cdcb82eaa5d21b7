// What a copy says about an entry that it will not read.
#include "util/format.h"
#include "vardoutil/fs/copy_file.h"
#include "vardoutil/fs/path_text.h"

namespace vardoutil {
namespace {

// Each phrase carries its own article, so it can follow "is" in the message that NotRegularFile
// builds.
const char* kindText(FileKind kind) {
  switch (kind) {
    case FileKind::kFifo: return "a named pipe";
    case FileKind::kSocket: return "a socket";
    case FileKind::kCharDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kDirectory: return "a directory";
    case FileKind::kSymlink: return "a symbolic link";
    case FileKind::kRegular:
    case FileKind::kOther: break;
  }
  // kRegular and kOther end up here, as does a value that matches no case, so the formatter always
  // gets a real string.
  return "not a regular file";
}

}  // namespace

util::Error NotRegularFile(const std::filesystem::path& path, FileKind kind) {
  return util::Error(util::Format("%s is %s", PathText(path), kindText(kind)));
}

}  // namespace vardoutil

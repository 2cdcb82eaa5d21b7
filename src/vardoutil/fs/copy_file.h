// Copying one file's content and permission bits, and refusing what is not a file.
#pragma once

#include <filesystem>

#include "util/error.h"
#include "vardoutil/fs/path_status.h"

namespace vardoutil {

// Creates or truncates destination (0666 before the umask), copies the bytes of source into it and then
// gives it the permission bits of source. Times, ownership and other attributes are not copied. Only a
// regular file is read: a named pipe, socket or device fails with NotRegularFile's message at once. Holes
// of a sparse file stay holes where the file systems keep them.
util::Result<> CopyFile(const std::filesystem::path& source, const std::filesystem::path& destination);

// The failure for an entry that a copy will not read, as in "<path> is a named pipe"; kind is what the
// entry is.
util::Error NotRegularFile(const std::filesystem::path& path, FileKind kind);

}  // namespace vardoutil

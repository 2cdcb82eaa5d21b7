// The file-system operations of the extractor whose form differs between platforms: permission bits on
// creation, and the kind of symbolic link to make. Their messages give the system's reason as it words it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "util/error.h"
#include "vardoutil/fs/open_file.h"

namespace vardoutil {

// Opens path read-write, creating it with 0666 (before the mask) or truncating it. Fails with
// "open <path>: <reason>".
util::Result<FileHandle> MakeRegularFile(const std::filesystem::path& path);

// Sets the permission bits; failures are not the caller's concern.
void SetPermissions(const std::filesystem::path& path, std::uint32_t mode);

// A hard link at path to the existing file source. Fails with "link <source> <path>: <reason>".
util::Result<> MakeHardLink(const std::filesystem::path& source, const std::filesystem::path& path);

// A symbolic link at path whose target is exactly target. Fails with "symlink <target> <path>: <reason>".
util::Result<> MakeSymlink(const std::string& target, const std::filesystem::path& path);

}  // namespace vardoutil

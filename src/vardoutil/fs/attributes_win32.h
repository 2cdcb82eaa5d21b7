// An entry's attributes as the Windows system keeps them, read the one way both status queries share.
#pragma once

#include <windows.h>

#include <expected>
#include <filesystem>

namespace vardoutil {

struct FollowedAttributes {
  DWORD attributes = 0;
  DWORD sizeHigh = 0;
  DWORD sizeLow = 0;
  FILETIME written{};
};

// The attributes of path; a symbolic link's or a junction's are those of what it leads to, which only a
// handle to it tells. Fails with the system's error code.
std::expected<FollowedAttributes, DWORD> FollowedAttributesOf(const std::filesystem::path& path);

}  // namespace vardoutil

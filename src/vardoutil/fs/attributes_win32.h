// An entry's attributes as the Windows system keeps them, read the one way both status queries share, and
// the permission bits they stand for.
#pragma once

#include <windows.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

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

// The permission bits the C runtime's status makes of an entry's attributes and its name (which marks
// programs): the one reading of them for the status and the walk alike.
std::uint32_t ModeOfAttributes(std::wstring_view name, DWORD attributes);

}  // namespace vardoutil

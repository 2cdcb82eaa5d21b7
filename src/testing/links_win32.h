// Links on Windows for the tests that walk through them: telling one, and making the kind that needs no
// privilege.
#pragma once

#include <filesystem>

namespace test_support {

// Whether path is a reparse point (a symbolic link or a junction).
bool IsLink(const std::filesystem::path& path);

// A junction at link to the absolute directory target, as "mklink /J" makes one; false, and nothing left at
// link, where the system cannot make it.
bool MakeJunction(const std::filesystem::path& link, const std::filesystem::path& target);

}  // namespace test_support

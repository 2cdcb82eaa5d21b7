// The package library's name patterns, compiled into constants when the program is built.
#pragma once

#include "vardopkg/name_pattern.h"

namespace vardopack {

// The manifest's appname must match this (two characters and up, no upper bound).
inline constexpr vardopkg::NamePattern kAppNamePattern = vardopkg::NamePattern::AppName();

// The username and groupname of config/privilege must match this (1 to 32 characters).
inline constexpr vardopkg::NamePattern kUserGroupNamePattern = vardopkg::NamePattern::UserGroupName();

}  // namespace vardopack

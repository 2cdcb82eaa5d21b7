// The checks of config/resource, config/privilege and the wizard files; each passes when its file is absent.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "util/error.h"

namespace vardopack {

// The wizard files under wizard/; the order in which they are checked carries no meaning.
inline constexpr std::array<std::string_view, 4> kWizardFiles{"install", "upgrade", "uninstall", "config"};

// path: the project's config/resource. Only the record's shape is checked.
util::Result<> checkResourceFile(const std::filesystem::path& path);

// path: the project's config/privilege. Also checks username, then groupname, against the user/group-name
// pattern.
util::Result<> checkPrivilegeFile(const std::filesystem::path& path);

// path: the project's wizard/ directory; decodes and checks each of the four wizard files that exists.
util::Result<> checkWizardDir(const std::filesystem::path& path);

}  // namespace vardopack

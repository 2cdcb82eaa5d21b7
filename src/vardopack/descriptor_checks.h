// The checks of config/resource, config/privilege and the wizard files; each passes when its file is absent.
#pragma once

#include <filesystem>

#include "util/error.h"

namespace vardopack {

// path: the project's config/resource. Only the record's shape is checked.
util::Result<> checkResourceFile(const std::filesystem::path& path);

// path: the project's config/privilege. Also checks username, then groupname, against the user/group-name
// pattern.
util::Result<> checkPrivilegeFile(const std::filesystem::path& path);

// path: the project's wizard/ directory; decodes and checks each of the four wizard files that exists.
util::Result<> checkWizardDir(const std::filesystem::path& path);

}  // namespace vardopack

// Project verification: the layout, manifest keys and descriptor files a project needs before it is packed.
#pragma once

#include <filesystem>
#include <vector>

#include "util/error.h"
#include "vardopack/checked_path.h"
#include "vardopack/manifest.h"

namespace vardopack {

// Checks the project rooted at dir in a fixed order and stops at the first failure; on success returns
// the loaded manifest (with any key it read but lacked, such as platform, added empty).
util::Result<Manifest> VerifyFiles(const std::filesystem::path& dir);

// What VerifyFiles looks at.
std::vector<CheckedPath> VerifiedPaths();

// The step of VerifyFiles that examines only existence; fails with the missing file's "/"-separated name
// alone, which VerifyFiles words.
util::Result<> checkMandatoryFiles(const std::filesystem::path& dir);

}  // namespace vardopack

// Project verification: the layout, manifest keys and descriptor files a project needs before it is packed.
#pragma once

#include <filesystem>

#include "util/error.h"
#include "vardopack/manifest.h"

namespace vardopack {

// Checks the project rooted at dir in a fixed order and stops at the first failure; on success returns
// the loaded manifest (with any key it read but lacked, such as platform, added empty).
util::Result<Manifest> VerifyFiles(const std::filesystem::path& dir);

// The steps of VerifyFiles that examine only existence. checkMandatoryFiles fails with the missing file's
// "/"-separated name alone, which VerifyFiles words; checkCmdScripts fails with the final message.
util::Result<> checkMandatoryFiles(const std::filesystem::path& dir);
util::Result<> checkCmdScripts(const std::filesystem::path& dir);

}  // namespace vardopack

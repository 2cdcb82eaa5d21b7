// Reading a whole small file into memory, with the system's reason on failure.
#pragma once

#include <filesystem>
#include <string>

#include "util/error.h"
#include "vardoutil/fs/path_error.h"

namespace vardoutil {

// Fails with "open <path>: <reason>" or "read <path>: <reason>".
util::Result<std::string> ReadWholeFile(const std::filesystem::path& path, ReasonCase reasonCase = ReasonCase::kLower);

}  // namespace vardoutil

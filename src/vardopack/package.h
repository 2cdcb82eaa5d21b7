// The package file <appname>.ozb: the staged project's top-level members in one gzip-compressed tar.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "util/error.h"
#include "vardoutil/tgz/compress.h"

namespace vardopack {

// The package's top-level members, in the order they are stored; each only when the staged project has it.
inline constexpr std::array<std::string_view, 9> kPackageMembers{
    "app.tgz", "LICENSE", "cmd", "config", "ICON.PNG", "ICON_256.PNG", "manifest", "wizard", "i18n"};

// Writes the package at output from the members of stagingDir. It is written in full and to the disk
// under a temporary name beside output before it takes output's name, so that a failed, interrupted or
// crashed build leaves the previous package or the new one, never a part of either. The failure is the
// archive writer's, or that of the temporary file, the sync or the rename.
util::Result<> WritePackage(const std::filesystem::path& stagingDir, const std::filesystem::path& output,
                            const vardoutil::TgzWriteOptions& options = {});

}  // namespace vardopack

// Scaffolding a project from a sample: picking the sample, unpacking it into place and filling it in.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "util/error.h"

namespace cmd::create {

// One row of the sample selection.
struct Sample {
  std::string_view archivePath;  // in the store
  std::string_view directory;    // the archive's top-level directory
  bool withUi = false;
  // Files, relative to the project, whose "{appname}" is filled, in order. The UI rows' app/ui/config
  // comes first and is handled with desktop_applaunchname, so it is not listed here.
  std::span<const std::string_view> placeholderFiles;
};

// templateName must have passed validateTemplate.
const Sample& SelectSample(std::string_view templateName, bool withoutUi);

// Unpacks the selected sample, moves it to <working directory>/<appName> and fills it in. Unpacking
// happens in a private directory, so a directory named like the sample is never touched; after a failure
// nothing new is left in the working directory.
util::Result<> create(std::string_view appName, std::string_view templateName, bool withoutUi);

// Sets the manifest keys of a freshly placed project, fills "{appname}" in the sample's files and saves
// the manifest.
util::Result<> FillProject(const std::filesystem::path& appDir, std::string_view appName, const Sample& sample);

// Replaces every "{appname}" in the file by appName; a path that does not exist is left alone.
util::Result<> replaceAppName(const std::filesystem::path& path, std::string_view appName);

}  // namespace cmd::create

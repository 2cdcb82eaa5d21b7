// The create command: scaffolds a new project from a built-in sample.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cmd/command.h"
#include "util/error.h"

namespace cmd::create {

// Where the last line of the success text sends the developer.
inline constexpr std::string_view kDeveloperPortal = "https://developer.orvix.example/apps";

// Reports every outcome on standard output; returns true when the project was created or help was shown,
// false when anything failed.
bool run(const Command& command, const std::vector<std::string>& args);

// The application-name rule of the package validator.
util::Result<> validateAppName(std::string_view name);

// "native" or "docker" in any letter case.
util::Result<> validateTemplate(std::string_view templateName);

}  // namespace cmd::create

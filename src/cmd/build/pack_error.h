// How the build words verification and assembly failures.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "util/error.h"

namespace cmd::build {

// Which wizard file a failure is about ("install", "upgrade", "uninstall", "config" or "wizard"), and
// whether it is a wizard failure at all.
std::pair<std::string, bool> invalidWizardFile(std::string_view message);

// Wizard failures become one fixed sentence; anything else gets a capital first letter.
std::string formatPackError(const util::Error& error);

}  // namespace cmd::build

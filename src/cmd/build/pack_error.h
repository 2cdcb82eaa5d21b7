// How the build words verification and assembly failures.
#pragma once

#include <string>
#include <utility>

#include "util/error.h"

namespace cmd::build {

// Which wizard file a failure is about ("install", "upgrade", "uninstall", "config", or "wizard" when the
// failure names none), and whether it is a wizard failure at all. Decided by the failure's kind: a message
// that merely mentions a wizard, such as an application or a path named so, is not one.
std::pair<std::string, bool> invalidWizardFile(const util::Error& error);

// Wizard failures become one fixed sentence; anything else gets a capital first letter.
std::string formatPackError(const util::Error& error);

}  // namespace cmd::build

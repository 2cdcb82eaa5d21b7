// How the build words verification and assembly failures.
#include "cmd/build/pack_error.h"

#include "util/format.h"
#include "util/text.h"

namespace cmd::build {

std::pair<std::string, bool> invalidWizardFile(std::string_view message) {
  if (message.find("wizard") == std::string_view::npos) return {"", false};
  for (const std::string_view name : {"install", "upgrade", "uninstall", "config"}) {
    // The surrounding slash, spaces or colon keep "install" from matching inside "uninstall".
    const std::string patterns[] = {"wizard/" + std::string(name), " " + std::string(name) + " ",
                                    " " + std::string(name) + ":"};
    for (const std::string& pattern : patterns) {
      if (message.find(pattern) != std::string_view::npos) return {std::string(name), true};
    }
  }
  return {"wizard", true};
}

std::string formatPackError(const util::Error& error) {
  const auto [name, is_wizard] = invalidWizardFile(error.Message());
  if (is_wizard) {
    return util::Format("File \"%s\" is not valid due to JSON format or content validation failure.", name);
  }
  return util::CapitalizeFirst(error.Message());
}

}  // namespace cmd::build

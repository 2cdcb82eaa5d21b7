// How the build words verification and assembly failures.
#include "cmd/build/pack_error.h"

#include "util/format.h"
#include "util/text.h"

namespace cmd::build {

// The flag, not the name, says whether this is a wizard failure; the name is empty when it is
// false.
std::pair<std::string, bool> invalidWizardFile(const util::Error& error) {
  if (error.Kind() != util::ErrorKind::kWizardFile) return {"", false};
  return {error.Subject().empty() ? "wizard" : error.Subject(), true};
}

// The wizard sentence replaces the error's own message, so the underlying cause does not appear in
// it.
std::string formatPackError(const util::Error& error) {
  const auto [name, is_wizard] = invalidWizardFile(error);
  if (is_wizard) {
    return util::Format("File \"%s\" is not valid due to JSON format or content validation failure.", name);
  }
  return util::CapitalizeFirst(error.Message());
}

}  // namespace cmd::build

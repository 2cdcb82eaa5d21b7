// Validator: the name rules that create and the descriptor checks apply.
#pragma once

#include <string_view>

#include "util/error.h"
#include "vardopkg/name_pattern.h"
#include "vardopkg/wizard.h"

namespace vardopkg {

// Immutable after construction. Further checks (the wizard page rules) are members implemented in their
// own source files beside the records they check.
class Validator {
 public:
  // The application-name rule of create: 3 to 32 bytes, then the app-name pattern. The length test comes
  // first, so a short ill-formed name gets the length message.
  util::Result<> CheckAppName(std::string_view name) const;

  // The page, item and rule checks of one wizard file; uses neither pattern.
  util::Result<> checkWizard(const std::vector<WizardPage>& pages) const;

 private:
  friend Validator NewValidator();
  Validator(NamePattern appName, NamePattern userGroup) : appNameRegexp_(appName), appUserGroupRegxp_(userGroup) {}

  NamePattern appNameRegexp_;
  // Carried for the privilege names; the descriptor checks use the package library's own compiled copy.
  NamePattern appUserGroupRegxp_;
};

Validator NewValidator();

}  // namespace vardopkg

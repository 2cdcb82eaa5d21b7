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

  // The user/group-name pattern, for the username and groupname of config/privilege.
  bool IsValidUserOrGroupName(std::string_view name) const { return appUserGroupRegxp_.MatchString(name); }

  // The page, item and rule checks of one wizard file; uses neither pattern.
  util::Result<> checkWizard(const std::vector<WizardPage>& pages) const;

  const NamePattern& AppNameRegexp() const { return appNameRegexp_; }
  const NamePattern& AppUserGroupRegxp() const { return appUserGroupRegxp_; }

 private:
  friend Validator NewValidator();
  Validator(NamePattern appName, NamePattern userGroup) : appNameRegexp_(appName), appUserGroupRegxp_(userGroup) {}

  NamePattern appNameRegexp_;
  NamePattern appUserGroupRegxp_;
};

Validator NewValidator();

}  // namespace vardopkg

// Reading and checking the JSON descriptors of a project: resource, privilege and the wizard files.
#include "vardopack/descriptor_checks.h"

#include <array>
#include <string>
#include <string_view>

#include "util/format.h"
#include "vardopack/name_patterns.h"
#include "vardopkg/resource.h"
#include "vardopkg/validator.h"
#include "vardopkg/wizard.h"
#include "vardoutil/fs/path_text.h"
#include "vardoutil/fs/read_file.h"
#include "vardoutil/fs/status.h"

namespace vardopack {
namespace {

namespace fs = std::filesystem;

// The shared end of both name messages; the callers put "the value of username" or "the value of
// groupname" in front.
constexpr std::string_view kNameRule =
    "in config/privilege is invalid. It can only contain letters, numbers, hyphens (-), underscores (_), and "
    "dots (.). It must start and end with a letter or number";

// format takes the file's name first and the cause second. The name is also stored as the error's
// subject, so a caller can tell which wizard file failed without taking the message apart.
std::unexpected<util::Error> wizardFailure(std::string_view format, std::string_view name, const util::Error& cause) {
  return util::Fail(util::Error(util::Format(format, name, cause), util::ErrorKind::kWizardFile, std::string(name)));
}

}  // namespace

util::Result<> checkResourceFile(const fs::path& path) {
  if (!vardoutil::IsFileExist(path)) return {};
  auto text = vardoutil::ReadWholeFile(path);
  if (!text) {
    return util::Fail(util::Format("read resource file %s failed: %w", vardoutil::PathText(path), text.error()));
  }
  // The decoded record is dropped, as only success counts. A known member of the wrong type fails
  // here.
  if (auto decoded = vardopkg::DecodeJson<vardopkg::Resource>(*text); !decoded) {
    return util::Fail(util::Format("parse resource file %s failed: %w", vardoutil::PathText(path), decoded.error()));
  }
  return {};
}

util::Result<> checkPrivilegeFile(const fs::path& path) {
  if (!vardoutil::IsFileExist(path)) return {};
  auto text = vardoutil::ReadWholeFile(path);
  if (!text) {
    return util::Fail(util::Format("read privilege file %s failed: %w", vardoutil::PathText(path), text.error()));
  }
  auto privilege = vardopkg::DecodeJson<vardopkg::Privilege>(*text);
  if (!privilege) {
    return util::Fail(util::Format("parse privilege file %s failed: %w", vardoutil::PathText(path), privilege.error()));
  }
  // An empty name passes like an absent one, since both leave the field empty; the pattern alone
  // would not settle that case.
  if (!privilege->UserName.empty() && !kUserGroupNamePattern.MatchString(privilege->UserName)) {
    return util::Fail(util::Format("the value of username %s", kNameRule));
  }
  // Reached only when the username passed, so a file with two bad names reports the username.
  if (!privilege->GroupName.empty() && !kUserGroupNamePattern.MatchString(privilege->GroupName)) {
    return util::Fail(util::Format("the value of groupname %s", kNameRule));
  }
  return {};
}

// Stops at the first file that fails, so one call reports at most one wizard file.
util::Result<> checkWizardDir(const fs::path& path) {
  if (!vardoutil::IsFileExist(path)) return {};
  for (const std::string_view name : kWizardFiles) {
    const fs::path file = path / vardoutil::PathFromText(name);
    // Each wizard file is optional, even when the directory exists.
    if (!vardoutil::IsFileExist(file)) continue;
    auto text = vardoutil::ReadWholeFile(file);
    if (!text) return wizardFailure("read wizard file %s failed: %w", name, text.error());
    auto pages = vardopkg::DecodeJson<std::vector<vardopkg::WizardPage>>(*text);
    if (!pages) return wizardFailure("parse wizard file %s failed: %w", name, pages.error());
    // Well-formed JSON can still break the wizard's rules. Such a failure is worded like a
    // decoding failure: a step with no items in uninstall gives "parse wizard file uninstall
    // failed: wizard items is empty".
    if (auto checked = vardopkg::NewValidator().checkWizard(*pages); !checked) {
      return wizardFailure("parse wizard file %s failed: %w", name, checked.error());
    }
  }
  return {};
}

}  // namespace vardopack

// The application-name rule of Validator.
#include "vardopkg/validator.h"

#include "util/format.h"

namespace vardopkg {
namespace {

// CheckAppName accepts both bounds themselves, and its message spells them out as text, so a
// change here needs the same change there.
constexpr std::size_t kMinAppName = 3;
constexpr std::size_t kMaxAppName = 32;

}  // namespace

// The private constructor is reached through this friend, which must pass the two patterns in the
// order it takes them.
Validator NewValidator() { return Validator(NamePattern::AppName(), NamePattern::UserGroupName()); }

util::Result<> Validator::CheckAppName(std::string_view name) const {
  if (name.size() < kMinAppName || name.size() > kMaxAppName)
    return util::Fail(util::Format("app name (%s) length must be between 3 and 32", name));
  if (!appNameRegexp_.MatchString(name)) return util::Fail(util::Format("app name (%s) must be a valid name", name));
  return {};
}

}  // namespace vardopkg

#include "cmd/build/pack_error.h"

#include <gtest/gtest.h>

namespace cmd::build {
namespace {

TEST(FormatPackError, WordsWizardAndOtherFailures) {
  struct Case {
    const char* name;
    std::string message;
    std::string want;
  } const cases[] = {
      {"uninstall with spaces",
       "wizard dir wizard files is invalid, parse wizard file uninstall failed: wizard items is empty",
       "File \"uninstall\" is not valid due to JSON format or content validation failure."},
      {"install not found inside uninstall", "wizard dir wizard files is invalid, bad uninstall: x",
       "File \"uninstall\" is not valid due to JSON format or content validation failure."},
      {"slash form", "open /tmp/ostrel.1/wizard/upgrade: permission denied",
       "File \"upgrade\" is not valid due to JSON format or content validation failure."},
      {"colon form", "wizard dir wizard files is invalid, config: bad",
       "File \"config\" is not valid due to JSON format or content validation failure."},
      {"names tried in order", "wizard: upgrade install  ",
       "File \"install\" is not valid due to JSON format or content validation failure."},
      {"no name", "wizard dir wizard files is invalid, something else",
       "File \"wizard\" is not valid due to JSON format or content validation failure."},
      {"case-sensitive wizard", "Wizard install failed", "Wizard install failed"},
      {"plain", "required file manifest is missing", "Required file manifest is missing"},
      {"digit first", "32 is too long", "32 is too long"},
      {"quote first", "\"x\" is missing", "\"x\" is missing"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatPackError(util::Error(c.message)), c.want);
  }
}

}  // namespace
}  // namespace cmd::build

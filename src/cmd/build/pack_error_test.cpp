/*
 * Checks the sentences formatPackError produces, with errors built by hand, so no project or
 * package is needed.
 */
#include "cmd/build/pack_error.h"

#include <gtest/gtest.h>

namespace cmd::build {
namespace {

// The kind alone selects the fixed sentence. Two cases hold the word wizard in a path or an
// application name but carry no wizard kind, and keep their own text. Wrapping an error must
// preserve its kind and subject, or the config case would show the raw message. For the rest, only
// a leading letter changes: a digit, a quote or an empty message comes back as it was.
TEST(FormatPackError, WordsWizardFileFailuresAndCapitalizesTheRest) {
  using util::ErrorKind;
  struct Case {
    const char* name;
    util::Error error;
    std::string want;
  } const cases[] = {
      {"wizard file",
       util::Error("wizard dir wizard files is invalid, parse wizard file uninstall failed: wizard items is empty",
                   ErrorKind::kWizardFile, "uninstall"),
       "File \"uninstall\" is not valid due to JSON format or content validation failure."},
      {"wizard file without a name", util::Error("wizard failure", ErrorKind::kWizardFile),
       "File \"wizard\" is not valid due to JSON format or content validation failure."},
      {"wrapping keeps the kind",
       util::Error("read wizard file config failed: open x: permission denied", ErrorKind::kWizardFile, "config")
           .Wrapped("wizard dir wizard files is invalid, "),
       "File \"config\" is not valid due to JSON format or content validation failure."},
      {"mentions wizard/install", util::Error("open /tmp/wizard/install/ostrel.1/app: permission denied"),
       "Open /tmp/wizard/install/ostrel.1/app: permission denied"},
      {"application named wizard",
       util::Error("the entry ID \"wizardapp.ApplicationNamedAtLength\" exceeds the 32-character limit."),
       "The entry ID \"wizardapp.ApplicationNamedAtLength\" exceeds the 32-character limit."},
      {"plain", util::Error("required file manifest is missing"), "Required file manifest is missing"},
      {"digit first", util::Error("32 is too long"), "32 is too long"},
      {"quote first", util::Error("\"x\" is missing"), "\"x\" is missing"},
      {"empty", util::Error(""), ""},
  };
  for (const auto& c : cases) {
    // Names the failing case, since all of them share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatPackError(c.error), c.want);
  }
}

}  // namespace
}  // namespace cmd::build

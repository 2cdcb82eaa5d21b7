// Tests of the wizard records and Validator::checkWizard: a wizard document in, success or the exact message.
#include <gtest/gtest.h>

#include "vardopkg/validator.h"
#include "vardopkg/wizard.h"

namespace vardopkg {
namespace {

// A wizard file of one page holding the given items.
std::string onePage(const std::string& items) { return R"([{"stepTitle":"s","items":[)" + items + "]}]"; }

// Decoding and checking share one result: TRY_ASSIGN returns a decode failure as it is, so a case
// may want either a message about a wrong member type or one from checkWizard.
util::Result<> check(const std::string& json) {
  TRY_ASSIGN(auto pages, DecodeJson<std::vector<WizardPage>>(json));
  return NewValidator().checkWizard(pages);
}

// The document is a std::string because onePage puts many of them together at run time.
struct WizardCase {
  const char* name;
  std::string json;
  std::string want;  // empty: passes
};

// The case name is attached to each failure through the trace, which is how a failing row is
// found, as the assertions below are the same lines for all of them.
void runWizardCases(std::initializer_list<WizardCase> cases) {
  for (const WizardCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = check(c.json);
    if (c.want.empty()) {
      EXPECT_TRUE(got) << got.error().Message();
    } else {
      // Guards the error() call below, which needs a result without a value. It also leaves this
      // function, so the remaining cases of the table are skipped.
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.want);
    }
  }
}

// Where a document has two faults, the message shows the order of the checks: a page with neither
// title nor items gets the title message, and a bad item type on the first page comes before the
// missing title of the second. A null document decodes to no pages and passes like an empty array.
TEST(CheckWizard, Pages) {
  runWizardCases({
      {"empty array", "[]", ""},
      {"null", "null", ""},
      {"object at the top", "{}", "top-level value is an object, want an array"},
      {"no title, no items", "[{}]", "wizard stepTitle is empty"},
      {"empty items", R"([{"stepTitle":"s","items":[]}])", "wizard items is empty"},
      {"second page checked after the first passes",
       R"([{"stepTitle":"s","items":[{"type":"tips","helpText":"h"}]},{"stepTitle":"","items":[]}])",
       "wizard stepTitle is empty"},
      {"all items of a page before the next page",
       R"([{"stepTitle":"s","items":[{"type":"tips","helpText":"h"},{"type":"bad"}]},{}])",
       "wizard item type bad is invalid"},
  });
}

// Covers each type in the item table. A select with nothing but its type gets the field message
// although label and options are missing too. An absent type is an empty string, hence the two
// spaces in its message. Options are counted and not looked into, so one option of empty strings
// is enough.
TEST(CheckWizard, ItemTypes) {
  runWizardCases({
      {"capital type", onePage(R"({"type":"Text","field":"f","label":"l"})"), "wizard item type Text is invalid"},
      {"absent type", onePage("{}"), "wizard item type  is invalid"},
      {"text passes", onePage(R"({"type":"text","field":"f","label":"l"})"), ""},
      {"text field", onePage(R"({"type":"text","label":"l"})"), "wizard text field is empty"},
      {"text label", onePage(R"({"type":"text","field":"f","label":null})"), "wizard text label is empty"},
      {"password empty field", onePage(R"({"type":"password","field":"","label":"l"})"),
       "wizard password field is empty"},
      {"password label", onePage(R"({"type":"password","field":"f"})"), "wizard password label is empty"},
      {"radio empty options", onePage(R"({"type":"radio","field":"f","label":"l","options":[]})"),
       "wizard radio options is empty"},
      {"radio option of empty strings", onePage(R"({"type":"radio","field":"f","label":"l",
          "options":[{"label":"","value":""}]})"), ""},
      {"radio field before options", onePage(R"({"type":"radio","label":"l"})"), "wizard radio field is empty"},
      {"checkbox options", onePage(R"({"type":"checkbox","field":"f","label":"l"})"),
       "wizard checkbox options is empty"},
      {"checkbox label", onePage(R"({"type":"checkbox","field":"f"})"), "wizard checkbox label is empty"},
      {"select options", onePage(R"({"type":"select","field":"f","label":"l","options":null})"),
       "wizard select options is empty"},
      {"select field", onePage(R"({"type":"select"})"), "wizard select field is empty"},
      {"switch label", onePage(R"({"type":"switch","field":"f"})"), "wizard switch label is empty"},
      {"switch field", onePage(R"({"type":"switch"})"), "wizard switch field is empty"},
      {"tips needs only helpText", onePage(R"({"type":"tips","helpText":"h"})"), ""},
      {"tips without helpText", onePage(R"({"type":"tips","field":"f","label":"l"})"),
       "wizard tips helpText is empty"},
      {"long initValue of another type is accepted",
       onePage(R"({"type":"password","field":"f","label":"l","initValue":")" + std::string(2000, 'x') + "\"}"), ""},
  });
}

// Pins the limit on both sides, 1023 bytes passing and 1024 failing, and shows that the missing
// label is reported ahead of a value that is too long.
TEST(CheckWizard, InitValueCountsBytes) {
  // The value is pasted into the JSON unescaped, so it must hold no quote, backslash or control
  // character.
  auto textItem = [](const std::string& init) {
    return onePage(R"({"type":"text","field":"f","label":"l","initValue":")" + init + "\"}");
  };
  // At 400 characters this would pass a limit counted in characters; its 400 * 3 = 1200 bytes
  // fail.
  std::string threeByteChars;
  for (int i = 0; i < 400; ++i) threeByteChars += "\xe4\xb8\xad";  // 1200 bytes, 400 characters
  runWizardCases({
      {"1023 bytes", textItem(std::string(1023, 'a')), ""},
      {"1024 bytes", textItem(std::string(1024, 'a')), "wizard text initValue limit length 1024"},
      {"400 three-byte characters", textItem(threeByteChars), "wizard text initValue limit length 1024"},
      {"label checked before length", onePage(R"({"type":"text","field":"f","initValue":")" +
                                              std::string(1024, 'a') + "\"}"),
       "wizard text label is empty"},
  });
}

// A switch needs just a field and a label, and the shared item has both, so the rules alone decide
// the outcome. An empty rule passes, and the loop still reaches the faulty one after it. The last
// case leaves the field out to show that the type's own needs come before the rules.
TEST(CheckWizard, Rules) {
  // Left open after the rules key: a case appends the array and the item's closing brace, such as
  // [{"required":false}]}, before onePage wraps the whole.
  const std::string item = R"({"type":"switch","field":"f","label":"l","rules":)";
  runWizardCases({
      {"required without message", onePage(item + R"([{"required":true}]})"), "wizard required message is empty"},
      {"required with empty message", onePage(item + R"([{"required":true,"message":""}]})"),
       "wizard required message is empty"},
      {"required with message", onePage(item + R"([{"required":true,"message":"m"}]})"), ""},
      {"required false", onePage(item + R"([{"required":false}]})"), ""},
      {"required null", onePage(item + R"([{"required":null,"pattern":"x","min":1,"max":2.5,"len":3}]})"), ""},
      {"later rule checked", onePage(item + R"([{},{"required":true}]})"), "wizard required message is empty"},
      {"required as string", onePage(item + R"([{"required":"true"}]})"),
       "member [0].items[0].rules[0].required is a string, want true or false"},
      {"len as string", onePage(item + R"([{"len":"3"}]})"), "member [0].items[0].rules[0].len is a string, want a number"},
      {"type check before rules", onePage(R"({"type":"switch","rules":[{"required":true}]})"),
       "wizard switch field is empty"},
  });
}

}  // namespace
}  // namespace vardopkg

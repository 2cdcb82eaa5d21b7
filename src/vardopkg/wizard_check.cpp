// The page, item and rule checks of the installation wizard files.
#include <array>
#include <string_view>

#include "util/format.h"
#include "vardopkg/validator.h"
#include "vardopkg/wizard.h"

namespace vardopkg {
namespace {

// An initValue of a text item must stay below this many bytes.
constexpr std::size_t kInitValueLimit = 1024;

// An absent text and an empty one count alike as missing.
bool isEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

// The checks each item type asks for, in order.
struct ItemRules {
  std::string_view type;
  bool needsField;
  bool needsLabel;
  bool needsOptions;
  bool limitsInitValue;
  bool needsHelpText;
};

// Type names must stay distinct. The array size must equal the number of rows: a larger one would
// add a row with an empty type, which an item without a type would then match.
constexpr std::array<ItemRules, 7> kItemRules{{
    {"text", true, true, false, true, false},
    {"password", true, true, false, false, false},
    {"radio", true, true, true, false, false},
    {"checkbox", true, true, true, false, false},
    {"select", true, true, true, false, false},
    {"switch", true, true, false, false, false},
    {"tips", false, false, false, false, true},
}};

// Reports the first failure only, in the order type, field, label, initValue length, options,
// helpText, rules. A radio item lacking both field and options gets the field message.
util::Result<> checkItem(const WizardConfig& item) {
  const ItemRules* rules = nullptr;
  for (const ItemRules& candidate : kItemRules) {
    // The comparison is exact, so "Text" finds no row.
    if (candidate.type == item.Type) rules = &candidate;
  }
  if (rules == nullptr) return util::Fail(util::Format("wizard item type %s is invalid", item.Type));
  if (rules->needsField && isEmpty(item.Field)) {
    return util::Fail(util::Format("wizard %s field is empty", rules->type));
  }
  if (rules->needsLabel && isEmpty(item.Label)) {
    return util::Fail(util::Format("wizard %s label is empty", rules->type));
  }
  // 1023 bytes is the longest value accepted. The message can name text outright because the text
  // row alone sets this limit.
  if (rules->limitsInitValue && item.InitValue && item.InitValue->size() >= kInitValueLimit) {
    return util::Fail("wizard text initValue limit length 1024");
  }
  if (rules->needsOptions && item.Options.empty()) {
    return util::Fail(util::Format("wizard %s options is empty", rules->type));
  }
  if (rules->needsHelpText && isEmpty(item.HelpText)) return util::Fail("wizard tips helpText is empty");
  // Rules are checked whatever the type, tips included. An absent required counts as false, and
  // such a rule needs no message.
  for (const WizardRule& rule : item.Rules) {
    if (rule.Required.value_or(false) && isEmpty(rule.Message)) {
      return util::Fail("wizard required message is empty");
    }
  }
  return {};
}

}  // namespace

// Stops at the first failure, finishing all items of one page before looking at the next. A list
// without pages passes.
util::Result<> Validator::checkWizard(const std::vector<WizardPage>& pages) const {
  for (const WizardPage& page : pages) {
    if (page.StepTitle.empty()) return util::Fail("wizard stepTitle is empty");
    if (page.Items.empty()) return util::Fail("wizard items is empty");
    for (const WizardConfig& item : page.Items) TRY(checkItem(item));
  }
  return {};
}

}  // namespace vardopkg

// The JSON member keys of the wizard records.
#include "vardopkg/wizard.h"

namespace vardopkg {

// Keys and member names differ in places: the file says len where the record says Length. Error
// paths use the file's key, as in [0].items[0].rules[0].len.
void DescribeJson(JsonRecord& r, WizardRule& v) {
  r.Field("required", v.Required);
  r.Field("pattern", v.Pattern);
  r.Field("min", v.Min);
  r.Field("max", v.Max);
  r.Field("len", v.Length);
  r.Field("message", v.Message);
}

void DescribeJson(JsonRecord& r, WizardOption& v) {
  r.Field("label", v.Label);
  r.Field("value", v.Value);
}

// The rules and options elements are records themselves, decoded through the overloads above.
void DescribeJson(JsonRecord& r, WizardConfig& v) {
  r.Field("type", v.Type);
  r.Field("field", v.Field);
  r.Field("label", v.Label);
  r.Field("initValue", v.InitValue);
  r.Field("helpText", v.HelpText);
  r.Field("rules", v.Rules);
  r.Field("options", v.Options);
}

void DescribeJson(JsonRecord& r, WizardPage& v) {
  r.Field("stepTitle", v.StepTitle);
  r.Field("items", v.Items);
}

}  // namespace vardopkg

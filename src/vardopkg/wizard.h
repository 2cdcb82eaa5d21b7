// The records of the installation wizard files under wizard/: pages of input items.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vardopkg/json_decode.h"

namespace vardopkg {

// Required and Message are the members that checkItem reads. The pattern and the bounds are held
// to their JSON type by decoding, but checkItem does not weigh them.
struct WizardRule {
  std::optional<bool> Required;
  std::optional<std::string> Pattern;
  std::optional<double> Min;
  std::optional<double> Max;
  std::optional<double> Length;
  std::optional<std::string> Message;
};

struct WizardOption {
  std::string Label;
  std::string Value;
};

// Type is a plain string, so an item without one has an empty type, which no known type matches.
// The optional texts may be absent, and checkItem decides by type which of them are needed.
struct WizardConfig {
  std::string Type;
  std::optional<std::string> Field;
  std::optional<std::string> Label;
  std::optional<std::string> InitValue;
  std::optional<std::string> HelpText;
  std::vector<WizardRule> Rules;
  std::vector<WizardOption> Options;
};

struct WizardPage {
  std::string StepTitle;
  std::vector<WizardConfig> Items;
};

void DescribeJson(JsonRecord& r, WizardRule& v);
void DescribeJson(JsonRecord& r, WizardOption& v);
void DescribeJson(JsonRecord& r, WizardConfig& v);
void DescribeJson(JsonRecord& r, WizardPage& v);

}  // namespace vardopkg

// Fuzzes the JSON descriptor decoders: any input gives a record or a message, and the parser accepts what
// the JSON library's own validator accepts (apart from the byte-order mark and the depth limit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "vardopkg/resource.h"
#include "vardopkg/validator.h"
#include "vardopkg/wizard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto parsed = vardopkg::ParseJson(text);
  if (!parsed && !text.starts_with("\xEF\xBB\xBF") &&
      parsed.error().Message().find("nesting deeper") == std::string::npos &&
      nlohmann::json::accept(text.begin(), text.end())) {
    std::abort();  // a document the library accepts was refused
  }
  if (parsed && !nlohmann::json::accept(text.begin(), text.end())) std::abort();

  (void)vardopkg::DecodeJson<vardopkg::Resource>(text);
  (void)vardopkg::DecodeJson<vardopkg::Privilege>(text);
  if (auto pages = vardopkg::DecodeJson<std::vector<vardopkg::WizardPage>>(text)) {
    (void)vardopkg::NewValidator().checkWizard(*pages);
  }
  return 0;
}

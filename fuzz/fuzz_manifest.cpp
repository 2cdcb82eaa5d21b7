// Fuzzes the manifest reader, writer and key lookup: no input may crash or hang them, and a document
// whose names and values the dialect can represent reads back from its rendering unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "vardopack/ini_document.h"
#include "vardopack/ini_reader.h"
#include "vardopack/ini_text.h"
#include "vardopack/ini_writer.h"
#include "vardopack/manifest.h"

namespace {

using vardopack::IniDocument;
using vardopack::IniKey;
using vardopack::IniSection;

constexpr std::string_view kTripleQuote = R"(""")";

bool has(std::string_view text, std::string_view anyOf) { return text.find_first_of(anyOf) != std::string_view::npos; }

bool representableName(std::string_view name) {
  if (name.empty() || has(name, "\n") || vardopack::TrimSpace(name) != name) return false;
  if (has(name, "\"=:")) return !has(name, "`");
  if (has(name, "`")) return true;
  return !has(name.substr(0, 1), "#;[");
}

bool surroundedBy(std::string_view value, char quote) {
  return value.size() >= 2 && value.front() == quote && value.back() == quote &&
         value.substr(1, value.size() - 2).find(quote) == std::string_view::npos;
}

bool representableValue(std::string_view value) {
  if (has(value, "\n`")) {
    // Between triple quotes the value ends on the first line that holds the closing sequence.
    for (std::size_t feed = value.find('\n'); feed != std::string_view::npos; feed = value.find('\n')) {
      if (value.substr(0, feed).find(kTripleQuote) != std::string_view::npos) return false;
      value.remove_prefix(feed + 1);
    }
    return true;
  }
  if (has(value, "#;")) return true;
  if (vardopack::TrimSpace(value) != value) return !has(value, "\"");
  return !value.starts_with(kTripleQuote) && !value.ends_with('\\') && !surroundedBy(value, '"') &&
         !surroundedBy(value, '\'');
}

bool representable(const IniDocument& document) {
  for (const IniSection& section : document.Sections()) {
    if (section.Name().empty() || has(section.Name(), "\n")) return false;
    for (const IniKey& key : section.Keys()) {
      if (!representableName(key.name) || !representableValue(key.value)) return false;
    }
  }
  return true;
}

// The reader skips a byte-order mark at the start of a file, so a first key name that begins with one
// cannot come back.
bool startsWithByteOrderMark(std::string_view text) {
  return text.starts_with("\xef\xbb\xbf") || text.starts_with("\xfe\xff") || text.starts_with("\xff\xfe");
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

void expectSameKeys(const IniDocument& want, const IniDocument& got) {
  // An empty default section is not written, but the reader makes it again, so the lists line up.
  if (want.Sections().size() != got.Sections().size()) fail("section count");
  for (std::size_t i = 0; i < want.Sections().size(); ++i) {
    const IniSection& a = want.Sections()[i];
    const IniSection& b = got.Sections()[i];
    if (a.Name() != b.Name() || a.Keys().size() != b.Keys().size()) fail("section name or key count");
    for (std::size_t k = 0; k < a.Keys().size(); ++k) {
      if (a.Keys()[k].name != b.Keys()[k].name) fail("key name");
      if (a.Keys()[k].value != b.Keys()[k].value) fail("key value");
    }
  }
}

void lookUpKeys(const IniDocument& document) {
  vardopack::Manifest manifest(std::make_unique<IniDocument>(document), {});
  std::size_t budget = 16;
  for (const IniKey& key : document.Default().Keys()) {
    if (budget-- == 0) break;
    (void)manifest.Get(key.name);
  }
  (void)manifest.Get("absent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = vardopack::ReadIni(text);
  if (!document) return 0;
  lookUpKeys(*document);
  const std::string rendered = vardopack::RenderIni(*document);
  const auto reread = vardopack::ReadIni(rendered);
  if (!representable(*document) || startsWithByteOrderMark(rendered)) return 0;
  if (!reread) fail("rendered document does not read");
  expectSameKeys(*document, *reread);
  if (vardopack::RenderIni(*reread) != rendered) fail("second rendering differs");
  return 0;
}

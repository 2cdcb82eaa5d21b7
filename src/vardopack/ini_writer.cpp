// Rendering of comments, section headers and aligned key lines.
#include "vardopack/ini_writer.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "vardopack/ini_text.h"

namespace vardopack {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

bool contains(std::string_view text, std::string_view anyOf) {
  return text.find_first_of(anyOf) != std::string_view::npos;
}

enum class CommentKind { kSection, kKey };

// An unmarked piece of a key's comment is trimmed, one of a section's comment is written as it is.
void appendComment(std::string& out, std::string_view comment, CommentKind kind) {
  if (comment.empty()) return;
  for (;;) {
    const std::size_t end = comment.find(kLineBreak);
    const std::string_view piece = comment.substr(0, end);
    if (!piece.empty() && (piece.front() == '#' || piece.front() == ';')) {
      out += piece.front();
      out += ' ';
      out += TrimSpace(piece.substr(1));
    } else {
      out += "; ";
      out += kind == CommentKind::kKey ? TrimSpace(piece) : piece;
    }
    out += kLineBreak;
    if (end == std::string_view::npos) return;
    comment.remove_prefix(end + kLineBreak.size());
  }
}

std::size_t writtenNameLength(std::string_view name) {
  if (contains(name, "\"=:")) return name.size() + 2;
  if (contains(name, "`")) return name.size() + 2 * kTripleQuote.size();
  return name.size();
}

void appendName(std::string& out, std::string_view name) {
  if (contains(name, "\"=:")) {
    out.append("`").append(name).append("`");
  } else if (contains(name, "`")) {
    out.append(kTripleQuote).append(name).append(kTripleQuote);
  } else {
    out += name;
  }
}

void appendValue(std::string& out, std::string_view value) {
  if (contains(value, "\n`")) {
    out.append(kTripleQuote).append(value).append(kTripleQuote);
  } else if (contains(value, "#;")) {
    out.append("`").append(value).append("`");
  } else if (TrimSpace(value).size() != value.size()) {
    out.append("\"").append(value).append("\"");
  } else {
    out += value;
  }
}

void appendSection(std::string& out, const IniSection& section) {
  appendComment(out, section.Comment(), CommentKind::kSection);
  if (section.Name() != IniDocument::kDefaultSection) out.append("[").append(section.Name()).append("]\r\n");
  std::size_t width = 0;
  for (const IniKey& key : section.Keys()) width = std::max(width, writtenNameLength(key.name));
  for (const IniKey& key : section.Keys()) {
    appendComment(out, key.comment, CommentKind::kKey);
    appendName(out, key.name);
    out.append(width - writtenNameLength(key.name), ' ');
    out += " = ";
    appendValue(out, key.value);
    out += kLineBreak;
  }
}

}  // namespace

std::string RenderIni(const IniDocument& document) {
  std::string out;
  const auto& sections = document.Sections();
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // The default section is always first; when it holds no keys it leaves no trace, not even its
    // comment or the empty line that would follow it.
    if (i == 0 && sections[i].Keys().empty()) continue;
    appendSection(out, sections[i]);
    if (i + 1 < sections.size()) out += kLineBreak;
  }
  return out;
}

}  // namespace vardopack

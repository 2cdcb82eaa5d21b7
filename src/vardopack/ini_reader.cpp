// The reader, line by line: comments, section headers, key lines and their three kinds of value.
#include "vardopack/ini_reader.h"

#include <cstddef>
#include <string>

#include "util/format.h"
#include "vardopack/ini_text.h"

namespace vardopack {
namespace {

constexpr std::string_view kCommentMarks = "#;";
constexpr std::string_view kDelimiters = "=:";

// At most one mark is removed, and the bytes after it are not converted, whichever mark it was.
std::string_view skipByteOrderMark(std::string_view data) {
  for (std::string_view mark : {std::string_view("\xef\xbb\xbf"), std::string_view("\xfe\xff"),
                                std::string_view("\xff\xfe")}) {
    if (data.starts_with(mark)) return data.substr(mark.size());
  }
  return data;
}

// A value between double quotes, or single quotes, with no other quote of its kind loses the two quotes.
std::string_view stripSurroundingQuotes(std::string_view value) {
  for (char quote : {'"', '\''}) {
    // The size test keeps a lone quote, which is both front and back, from counting as a pair.
    if (value.size() >= 2 && value.front() == quote && value.back() == quote &&
        value.substr(1, value.size() - 2).find(quote) == std::string_view::npos) {
      return value.substr(1, value.size() - 2);
    }
  }
  return value;
}

// Makes one pass over the data. Lines are views into the caller's bytes, which must stay alive
// during Run, while the document gets its own copies. Run moves the document out, so a Reader
// serves once.
class Reader {
 public:
  explicit Reader(std::string_view data) : rest_(skipByteOrderMark(data)) {}

  util::Result<IniDocument> Run();

 private:
  // The next line with its line feed; the empty text once the data is used up.
  std::string_view nextLine();
  util::Result<> readSection(std::string_view line);
  util::Result<> readKey(std::string_view line);
  util::Result<std::string> readValue(std::string_view text);
  util::Result<std::string> readQuotedValue(std::string_view text, std::string_view quote);
  std::string readContinuedValue(std::string_view firstPart);
  std::string takeComment();

  std::string_view rest_;
  bool exhausted_ = false;
  IniDocument document_;
  // An index stays valid when opening a section makes the vector move its elements; 0 is the
  // default section.
  std::size_t current_ = 0;  // index of the current section
  // Gathers comment lines and inline comments until a key or header takes them; what is left at
  // the end of the data is dropped.
  std::string pendingComment_;
};

// The flag is set when the piece without a line feed is handed out, not when rest_ becomes empty.
// Thus "a=1" is still processed as a last line, and "a=1\n" gives that line and then one empty
// text.
std::string_view Reader::nextLine() {
  if (exhausted_) return {};
  const std::size_t feed = rest_.find('\n');
  if (feed == std::string_view::npos) {
    exhausted_ = true;
    return std::exchange(rest_, {});
  }
  const std::string_view line = rest_.substr(0, feed + 1);
  rest_.remove_prefix(feed + 1);
  return line;
}

std::string Reader::takeComment() {
  std::string comment(TrimSpace(pendingComment_));
  pendingComment_.clear();
  return comment;
}

util::Result<IniDocument> Reader::Run() {
  while (!exhausted_) {
    const std::string_view line = TrimLeftSpace(nextLine());
    // A blank line does not clear the pending comment, so comment lines above it still reach the
    // next key or header.
    if (line.empty()) continue;
    if (kCommentMarks.find(line.front()) != std::string_view::npos) {
      pendingComment_ += line;
    } else if (line.front() == '[') {
      TRY(readSection(line));
    } else {
      TRY(readKey(line));
    }
  }
  return std::move(document_);
}

util::Result<> Reader::readSection(std::string_view line) {
  // The last bracket closes the name, so "[ a]b ]x" opens " a]b " with its spaces kept.
  const std::size_t close = line.rfind(']');
  if (close == std::string_view::npos) return util::Fail(util::Format("unclosed section: %s", line));
  const std::string_view name = line.substr(1, close - 1);
  if (name.empty()) return util::Fail("empty section name");
  IniSection& section = document_.OpenSection(name);
  // The difference from the first element gives the index for a new section and a reopened one
  // alike.
  current_ = static_cast<std::size_t>(&section - document_.Sections().data());
  const std::string_view trailer = line.substr(close + 1);
  if (const std::size_t mark = trailer.find_first_of(kCommentMarks); mark != std::string_view::npos)
    pendingComment_ += trailer.substr(mark);
  section.SetComment(takeComment());
  return {};
}

util::Result<> Reader::readKey(std::string_view line) {
  std::string_view quote;
  // The length test leaves room for two triple quotes and more. The line `"""=1` with its line
  // feed has just six characters, so it is read as an empty name in double quotes and fails below.
  if (line.starts_with(kTripleQuote) && line.size() > 2 * kTripleQuote.size()) {
    quote = kTripleQuote;
  } else if (line.front() == '"' || line.front() == '`') {
    quote = line.substr(0, 1);
  }
  std::string_view name;
  std::string_view valueText;
  if (!quote.empty()) {
    const std::size_t close = line.find(quote, quote.size());
    if (close == std::string_view::npos) return util::Fail(util::Format("missing closing key quote: %s", line));
    name = line.substr(quote.size(), close - quote.size());
    const std::string_view after = line.substr(close + quote.size());
    // Text between the closing quote and the delimiter is ignored: `" a b " x= 1` names the key "a
    // b".
    const std::size_t delimiter = after.find_first_of(kDelimiters);
    if (delimiter == std::string_view::npos)
      return util::Fail(util::Format("key-value delimiter not found: %s", line));
    valueText = after.substr(delimiter + 1);
  } else {
    const std::size_t delimiter = line.find_first_of(kDelimiters);
    if (delimiter == std::string_view::npos)
      return util::Fail(util::Format("key-value delimiter not found: %s", line));
    if (delimiter == 0) return util::Fail(util::Format("empty key name: %s", line));
    name = line.substr(0, delimiter);
    valueText = line.substr(delimiter + 1);
  }
  name = TrimSpace(name);
  if (name.empty()) return util::Fail("error creating new key: empty key name");
  // The value must be read before the comment is taken, because readValue adds an inline comment
  // to the pending text: "#c" above "a=1 ;i" gives the key both pieces.
  TRY_ASSIGN(std::string value, readValue(valueText));
  document_.SectionAt(current_).Put(name, std::move(value)).comment = takeComment();
  return {};
}

util::Result<std::string> Reader::readValue(std::string_view text) {
  text = TrimLeftSpace(text);
  if (text.empty()) return std::string();
  // Only the left side is trimmed so far, so a line feed counts here: three quotes before a line
  // feed open a multi-line value, while three quotes at the very end of the data are a plain
  // value.
  if (text.starts_with(kTripleQuote) && text.size() > kTripleQuote.size()) return readQuotedValue(text, kTripleQuote);
  if (text.front() == '`') return readQuotedValue(text, text.substr(0, 1));
  text = TrimRightSpace(text);
  // This comes before the search for comment marks, so a continued value keeps its # and ; as well
  // as its surrounding quotes.
  if (text.ends_with('\\')) return readContinuedValue(text.substr(0, text.size() - 1));
  // Double quotes give no protection: `"x;y"` becomes the value `"x` and the comment `;y"`.
  if (const std::size_t mark = text.find_first_of(kCommentMarks); mark != std::string_view::npos) {
    pendingComment_ += text.substr(mark);
    text = TrimSpace(text.substr(0, mark));
  }
  return std::string(stripSurroundingQuotes(text));
}

util::Result<std::string> Reader::readQuotedValue(std::string_view text, std::string_view quote) {
  const std::string_view inner = text.substr(quote.size());
  // The last quote on the opening line closes the value, so `x`y`z after the opening backtick
  // gives x`y. Anything behind it is discarded, whereas the loop below keeps a comment after a
  // closing quote on a later line.
  if (const std::size_t close = inner.rfind(quote); close != std::string_view::npos)
    return std::string(inner.substr(0, close));
  std::string value(inner);
  for (;;) {
    const std::string_view line = nextLine();
    if (const std::size_t close = line.rfind(quote); close != std::string_view::npos) {
      value += line.substr(0, close);
      const std::string_view trailer = line.substr(close + quote.size());
      if (const std::size_t mark = trailer.find_first_of(kCommentMarks); mark != std::string_view::npos)
        pendingComment_ += trailer.substr(mark);
      return value;
    }
    value += line;
    // Tested after the search, so a closing quote on a last line without a line feed still counts.
    if (exhausted_) return util::Fail(util::Format("missing closing key quote from %q to %q", text, line));
  }
}

// Lines are trimmed and joined with nothing between them: "one \", "  two\" and " three" give "one
// twothree", where the only space comes from before the first backslash.
std::string Reader::readContinuedValue(std::string_view firstPart) {
  std::string value(firstPart);
  for (;;) {
    const std::string_view line = TrimSpace(nextLine());
    // A blank line and the end of the data look the same here; both end the value, and the blank
    // line is used up.
    if (line.empty()) return value;
    value += line;
    if (!value.ends_with('\\')) return value;
    value.pop_back();
  }
}

}  // namespace

util::Result<IniDocument> ReadIni(std::string_view data) { return Reader(data).Run(); }

}  // namespace vardopack

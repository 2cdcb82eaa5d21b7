/*
 * Feeds texts to ReadIni and compares either the whole document or the exact error message.
 * Accepted inputs mostly go through expectReads, which flattens a document into a list of strings
 * so that order, section, value and comment are checked together. Rejected inputs have their own
 * table, and the last test uses very long inputs to expose quadratic cost.
 */
#include "vardopack/ini_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vardopack {
namespace {

// A key as "section/name=value" with the comment after " #:" when there is one, so a whole document
// compares as one list.
std::vector<std::string> flatten(const IniDocument& document) {
  std::vector<std::string> out;
  for (const IniSection& section : document.Sections()) {
    // A section with neither comment nor keys adds no entry, so the list cannot show that it
    // exists.
    if (!section.Comment().empty()) out.push_back("[" + section.Name() + "] #:" + section.Comment());
    for (const IniKey& key : section.Keys()) {
      std::string entry = section.Name() + "/" + key.name + "=" + key.value;
      if (!key.comment.empty()) entry += " #:" + key.comment;
      out.push_back(entry);
    }
  }
  return out;
}

struct AcceptCase {
  const char* name;
  std::string input;
  std::vector<std::string> want;
};

// A failed read leaves the helper at ASSERT_TRUE and skips the remaining cases, since there is no
// document to dereference; a wrong document is recorded and the loop goes on.
void expectReads(const std::vector<AcceptCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = ReadIni(c.input);
    ASSERT_TRUE(document.has_value()) << document.error().Message();
    EXPECT_EQ(flatten(*document), c.want);
  }
}

// Texts with a NUL pass their length, because std::string would otherwise stop at it. Byte-order
// marks are literals separate from "a=1", since a hex escape would take the a as another digit. In
// the reopened section case c is listed before b, because it joins the section already in place.
TEST(IniReader, LinesSectionsAndComments) {
  expectReads({
      {"empty file", "", {}},
      {"blank lines only", "\n \r\n\t\n", {}},
      {"keys before a header go to the default section", "a=1\n[s]\nb=2\n", {"DEFAULT/a=1", "s/b=2"}},
      {"CRLF line ends", "a = 1\r\nb = 2\r\n", {"DEFAULT/a=1", "DEFAULT/b=2"}},
      {"no line break at the end", "a=1", {"DEFAULT/a=1"}},
      {"colon delimiter", "a : 1\n", {"DEFAULT/a=1"}},
      {"first delimiter wins", "a=b:c=d\n", {"DEFAULT/a=b:c=d"}},
      {"UTF-8 byte-order mark", "\xef\xbb\xbf" "a=1\n", {"DEFAULT/a=1"}},
      {"two-byte marks are skipped too", "\xff\xfe" "a=1\n", {"DEFAULT/a=1"}},
      {"indented lines", "  [s]\n\t a = 1\n", {"s/a=1"}},
      {"names are case-sensitive", "a=1\nA=2\n", {"DEFAULT/a=1", "DEFAULT/A=2"}},
      {"last occurrence wins, first position stays", "a=1\nb=2\na=3\n", {"DEFAULT/a=3", "DEFAULT/b=2"}},
      {"section reopened", "[s]\na=1\n[t]\nb=2\n[s]\nc=3\n", {"s/a=1", "s/c=3", "t/b=2"}},
      {"DEFAULT header reopens the default section", "a=1\n[DEFAULT]\nb=2\n", {"DEFAULT/a=1", "DEFAULT/b=2"}},
      {"section name up to the last bracket", "[ a]b ]x\nk=v\n", {" a]b /k=v"}},
      {"comment lines belong to the next key", "# one\n; two\na=1\n", {"DEFAULT/a=1 #:# one\n; two"}},
      {"inline comment joins the comment lines", "#c\na=1 ;i\n", {"DEFAULT/a=1 #:#c\n;i"}},
      {"comment of a section header", "#c\n[s] x #h\n", {"[s] #:#c\n#h"}},
      {"comments at the end are dropped", "a=1\n# gone\n", {"DEFAULT/a=1"}},
      {"CR stays inside comment lines", "#c\r\na=1\r\n", {"DEFAULT/a=1 #:#c"}},
      {"NUL bytes are ordinary", std::string("a=x\0y\n", 6), {std::string("DEFAULT/a=x\0y", 13)}},
      {"invalid UTF-8 is kept", "a=\xff\xfe\n", {"DEFAULT/a=\xff\xfe"}},
      {"no-break spaces are trimmed", "a =\xc2\xa0v\xe3\x80\x80\n", {"DEFAULT/a=v"}},
  });
}

// Quotes matter only at the start of a name. In the double-quoted case the x before the delimiter
// is ignored and the spaces inside the quotes are trimmed, which leaves "a b".
TEST(IniReader, KeyNames) {
  expectReads({
      {"backtick-quoted name holds delimiters", "`a=b:c` = 1\n", {"DEFAULT/a=b:c=1"}},
      {"double-quoted name", "\" a b \" x= 1\n", {"DEFAULT/a b=1"}},
      {"triple-quoted name holds a double quote", "\"\"\"a\"b\"\"\" = 1\n", {"DEFAULT/a\"b=1"}},
      {"quote inside a bare name", "a\"b = 1\n", {"DEFAULT/a\"b=1"}},
  });
}

// Backticks and triple quotes shield comment marks; double quotes do not. A comment after a
// closing backtick or triple quote is kept only when the value spans lines. The lone triple quotes
// have no line feed after them, which is what makes them a plain value.
TEST(IniReader, Values) {
  expectReads({
      {"empty", "a=\n", {"DEFAULT/a="}},
      {"two double quotes read as empty", "appname=\"\"\n", {"DEFAULT/appname="}},
      {"sample form", "appname=\"your-app-name\"\n", {"DEFAULT/appname=your-app-name"}},
      {"single quotes removed", "a='x y'\n", {"DEFAULT/a=x y"}},
      {"quotes kept when another is inside", "a=\"x\"y\"\n", {"DEFAULT/a=\"x\"y\""}},
      {"one quote kept", "a=\"\n", {"DEFAULT/a=\""}},
      {"inline comment", "desc=a # b\n", {"DEFAULT/desc=a #:# b"}},
      {"double quotes do not protect a semicolon", "a=\"x;y\"\n", {"DEFAULT/a=\"x #:;y\""}},
      {"backtick value is literal", "a = `x # y ` rest\n", {"DEFAULT/a=x # y "}},
      {"backtick value runs to the last backtick", "a=`x`y`z\n", {"DEFAULT/a=x`y"}},
      {"triple-quoted value on one line", "a=\"\"\" x;y \"\"\" # no comment\n", {"DEFAULT/a= x;y "}},
      {"triple quotes alone at the end are a plain value", "a=\"\"\"", {"DEFAULT/a=\"\"\""}},
      {"multi-line value keeps line breaks", "a=\"\"\"one\r\n  two\r\nthree\"\"\" ;c\r\nb=2\r\n",
       {"DEFAULT/a=one\r\n  two\r\nthree #:;c", "DEFAULT/b=2"}},
      {"multi-line backtick value ends at the first closing line", "a=`x\ny`z`\nb=`w`\n",
       {"DEFAULT/a=x\ny`z", "DEFAULT/b=w"}},
      {"continued value", "a = one \\\n  two\\\n three \nb=2\n", {"DEFAULT/a=one twothree", "DEFAULT/b=2"}},
      {"continuation ends at an empty line, which is consumed", "a=x\\\n\nb=2\n", {"DEFAULT/a=x", "DEFAULT/b=2"}},
      {"continuation at the end of the file", "a=x\\", {"DEFAULT/a=x"}},
      {"continued value is literal", "a=\"x;\\\ny\"\n", {"DEFAULT/a=\"x;y\""}},
  });
}

// Reported lines lack their indentation but keep their line end, because the reader trims only the
// left side first. For unclosed values the second text is the last line read: "two" when the data
// breaks off there, empty when it ends in a line feed or the opening line was the last.
TEST(IniReader, SyntaxErrors) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"unclosed section", "  [abc\n", "unclosed section: [abc\n"},
      {"empty section name", "[]\n", "empty section name"},
      {"no delimiter", "a=1\n just text\r\n", "key-value delimiter not found: just text\r\n"},
      {"delimiter first", ":x\n", "empty key name: :x\n"},
      {"quoted key without its closing quote", "`abc = 1\n", "missing closing key quote: `abc = 1\n"},
      {"quoted key without a delimiter", "\"k\" 1\n", "key-value delimiter not found: \"k\" 1\n"},
      {"quoted key that is empty", "\"  \" = 1\n", "error creating new key: empty key name"},
      {"short triple quote reads as an empty double-quoted name", "\"\"\"=1\n",
       "error creating new key: empty key name"},
      {"unclosed multi-line value", "a = \"\"\"one\ntwo\n",
       R"(missing closing key quote from "\"\"\"one\n" to "")"},
      {"unclosed multi-line value without a final line break", "a = `one\ntwo",
       R"(missing closing key quote from "`one\n" to "two")"},
      {"unclosed value on the last line", "a=`x", R"(missing closing key quote from "`x" to "")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = ReadIni(c.input);
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error().Message(), c.want);
  }
}

// Only results are asserted, so a cost that grows faster than the input shows as running time, not
// as a failed check.
TEST(IniReader, HugeInputsStayLinear) {
  const std::string brackets(1'000'000, '[');
  const auto unclosed = ReadIni(brackets);
  ASSERT_FALSE(unclosed.has_value());
  EXPECT_EQ(unclosed.error().Message(), "unclosed section: " + brackets);

  const std::string big(10'000'000, 'v');
  const auto value = ReadIni("a = " + big + "\n");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->Default().Find("a")->value, big);

  // Put looks up each name first; scanning the earlier keys instead would take about five billion
  // comparisons here.
  std::string manyKeys;
  for (int i = 0; i < 100'000; ++i) manyKeys += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  const auto keys = ReadIni(manyKeys);
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(keys->Default().Keys().size(), 100'000u);
  EXPECT_EQ(keys->Default().Find("k99999")->value, "99999");

  // The first "line" shares the opening line with the backtick and the closing backtick stands
  // alone, so the value is exactly 200,000 times five characters, line feeds included.
  std::string manyLines = "a=`";
  for (int i = 0; i < 200'000; ++i) manyLines += "line\n";
  manyLines += "`\n";
  const auto multiLine = ReadIni(manyLines);
  ASSERT_TRUE(multiLine.has_value());
  EXPECT_EQ(multiLine->Default().Find("a")->value.size(), 200'000u * 5);
}

}  // namespace
}  // namespace vardopack

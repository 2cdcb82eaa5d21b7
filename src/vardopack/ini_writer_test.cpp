/*
 * Pins the writer's output byte for byte and checks that the reader gets the same values back out
 * of it. Tables of plain structs become documents through the document's own calls, so the
 * exact-byte cases do not depend on the reader. The other two tests go through ReadIni: one
 * follows a comment from a value's line to the line above it, the other compares values rather
 * than bytes.
 */
#include "vardopack/ini_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vardopack/ini_reader.h"

namespace vardopack {
namespace {

struct Key {
  std::string name;
  std::string value;
  std::string comment = {};
};

struct Section {
  std::string name;
  std::vector<Key> keys;
  std::string comment = {};
};

// Sections and keys go in as listed, which is also the order the expected text has them in. The
// name DEFAULT stands for the section rendered without a header.
IniDocument build(const std::vector<Section>& sections) {
  IniDocument document;
  for (const Section& s : sections) {
    IniSection& section = document.OpenSection(s.name);
    section.SetComment(s.comment);
    for (const Key& k : s.keys) section.Put(k.name, k.value).comment = k.comment;
  }
  return document;
}

TEST(IniWriter, RendersExactBytes) {
  struct Case {
    const char* name;
    std::vector<Section> document;
    std::string want;
  };
  // The column width counts a name as written, quotes included: t` becomes 8 characters in triple
  // quotes, so a=b, 5 characters in its backticks, gets 3 blanks of padding. For values the first
  // rule that fits wins: a line feed or backtick brings triple quotes even next to a ";", then "#"
  // or ";" brings backticks, and only then a blank at either end brings double quotes.
  const Case cases[] = {
      {"empty document", {}, ""},
      {"default keys aligned, no header, no trailing empty line",
       {{"DEFAULT", {{"appname", "demo"}, {"version", "1.0.0"}, {"desktop_applaunchname", "demo.Application"}}}},
       "appname               = demo\r\n"
       "version               = 1.0.0\r\n"
       "desktop_applaunchname = demo.Application\r\n"},
      {"empty value ends in a space", {{"DEFAULT", {{"platform", ""}, {"a", "1"}}}}, "platform = \r\na        = 1\r\n"},
      {"empty default section writes nothing, not even its comment",
       {{"DEFAULT", {}, "#lost"}, {"s", {{"k", "v"}}}}, "[s]\r\nk = v\r\n"},
      {"one empty line between sections, alignment per section",
       {{"DEFAULT", {{"a", "1"}}}, {"sec", {{"long_name", "2"}, {"b", "3"}}}, {"empty", {}}},
       "a = 1\r\n\r\n[sec]\r\nlong_name = 2\r\nb         = 3\r\n\r\n[empty]\r\n"},
      {"value quoting in order",
       {{"DEFAULT",
         {{"lf", "a\nb"},
          {"tick", "a`b;c"},
          {"hash", "a #b"},
          {"semi", "a;b"},
          {"lead", " a"},
          {"trail", "a "},
          {"nbsp", "a\xc2\xa0"},
          {"quotes", "\"q\""},
          {"inner", "x y"}}}},
       "lf     = \"\"\"a\nb\"\"\"\r\n"
       "tick   = \"\"\"a`b;c\"\"\"\r\n"
       "hash   = `a #b`\r\n"
       "semi   = `a;b`\r\n"
       "lead   = \" a\"\r\n"
       "trail  = \"a \"\r\n"
       "nbsp   = \"a\xc2\xa0\"\r\n"
       "quotes = \"q\"\r\n"
       "inner  = x y\r\n"},
      {"name quoting and its share of the width",
       {{"DEFAULT", {{"a=b", "1"}, {"q\"", "2"}, {"t`", "3"}, {"plain", "4"}}}},
       "`a=b`    = 1\r\n"
       "`q\"`     = 2\r\n"
       "\"\"\"t`\"\"\" = 3\r\n"
       "plain    = 4\r\n"},
      {"key comments: marked pieces get one space, others '; ' and trimming",
       {{"DEFAULT", {{"desc", "a", "#  b  \r\n;c\r\n  plain  "}}}},
       "# b\r\n; c\r\n; plain\r\ndesc = a\r\n"},
      {"section comments keep unmarked pieces as they are, and bare line feeds",
       {{"DEFAULT", {{"a", "1"}}}, {"s", {}, "#x\n#y\r\n  z "}},
       "a = 1\r\n\r\n# x\n#y\r\n;   z \r\n[s]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RenderIni(build(c.document)), c.want);
  }
}

TEST(IniWriter, CommentReadFromAValueLineGoesAbove) {
  const auto document = ReadIni("desc=a # b\n");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(RenderIni(*document), "# b\r\ndesc = a\r\n");
}

TEST(IniWriter, WhatItWritesReadsBack) {
  const std::vector<Key> keys = {
      {"semicolon", "x;y"},
      {"hash", "x#y"},
      {"trailing space", "x "},
      {"leading tab", "\tx"},
      {"multi-line", "one\r\ntwo\nthree"},
      {"backtick", "a`b"},
      {"empty", ""},
      {"key=with:delims", "v"},
      {"key`tick", "v"},
      {"percent", "%(x)s"},
  };
  IniDocument document = build({{"DEFAULT", keys}, {"other", {{"k", "v"}}}});
  const auto read = ReadIni(RenderIni(document));
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  // The count catches what the lookups below cannot: a piece of the multi-line value read back as
  // a key of its own.
  ASSERT_EQ(read->Default().Keys().size(), keys.size());
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    const IniKey* got = read->Default().Find(key.name);
    ASSERT_NE(got, nullptr);
    // The value %(x)s is expected raw, since references are expanded by Manifest::Get and not by
    // the document.
    EXPECT_EQ(got->value, key.value);
  }
  ASSERT_NE(read->FindSection("other"), nullptr);
  EXPECT_EQ(read->FindSection("other")->Find("k")->value, "v");
}

}  // namespace
}  // namespace vardopack

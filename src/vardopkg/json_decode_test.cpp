// Tests of the shared JSON decoding rules, on a small record of every field type.
#include "vardopkg/json_decode.h"

#include <gtest/gtest.h>

namespace vardopkg {
namespace {

// Serves as a map value, an optional member and a top-level list element, so one small record
// covers several ways of nesting.
struct Inner {
  std::string Name;
};
void DescribeJson(JsonRecord& r, Inner& v) { r.Field("name", v.Name); }

// Child and Maybe are optional, so an absent value can be told from an empty one: {"child":{}}
// gives a record, {"child":null} gives none.
struct Sample {
  std::string Text;
  bool Flag = false;
  std::int64_t Count = 0;
  double Ratio = 0;
  std::vector<std::string> List;
  std::map<std::string, Inner> Map;
  std::optional<Inner> Child;
  std::optional<std::string> Maybe;
  JsonValue Any;
};
// The keys given here also appear in the error paths that the rejection cases expect, such as
// "member count is 1.0". No field takes the key "other", so the tests can use it as an unknown
// member that decoding must skip.
void DescribeJson(JsonRecord& r, Sample& v) {
  r.Field("text", v.Text);
  r.Field("flag", v.Flag);
  r.Field("count", v.Count);
  r.Field("ratio", v.Ratio);
  r.Field("list", v.List);
  r.Field("map", v.Map);
  r.Field("child", v.Child);
  r.Field("maybe", v.Maybe);
  r.Field("any", v.Any);
}

TEST(DecodeJson, FillsEveryFieldType) {
  auto got = DecodeJson<Sample>(R"( {"text":"t","flag":true,"count":-7,"ratio":1.5,"list":["a","b"],
      "map":{"k":{"name":"n"}},"child":{"name":"c"},"maybe":"m","any":[1,{"x":null}],"other":{"deep":[1]}} )");
  // Ends the test on failure, before any line below reads through a result that holds no value.
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->Text, "t");
  EXPECT_TRUE(got->Flag);
  EXPECT_EQ(got->Count, -7);
  EXPECT_EQ(got->Ratio, 1.5);
  EXPECT_EQ(got->List, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(got->Map.size(), 1u);
  // The size is checked first because operator[] on a map inserts an empty Inner when the key is
  // absent.
  EXPECT_EQ(got->Map["k"].Name, "n");
  ASSERT_TRUE(got->Child);
  EXPECT_EQ(got->Child->Name, "c");
  // An empty optional compares unequal to any string, so this line checks presence and value
  // together.
  EXPECT_EQ(got->Maybe, "m");
  EXPECT_EQ(got->Any.ValueKind(), JsonValue::Kind::kArray);
  ASSERT_EQ(got->Any.Items().size(), 2u);
  // Item 1 is {"x":null}. Members are pairs in document order, and first is the key.
  EXPECT_EQ(got->Any.Items()[1].Members()[0].first, "x");
}

// Keys match whatever their letter case, and the later of two matching members wins. So
// {"text":"exact","Text":"folded"} ends as "folded", although the earlier key has the declared
// spelling. A later null counts as well and puts the string back to empty.
TEST(DecodeJson, MatchesKeysAndResolvesDuplicates) {
  struct Case {
    const char* name;
    const char* json;
    std::string wantText;
    bool wantChild;
  };
  const Case cases[] = {
      {"case-insensitive key", R"({"TEXT":"a"})", "a", false},
      {"exact key beats folded one", R"({"text":"exact","Text":"folded"})", "folded", false},
      {"last duplicate wins", R"({"text":"a","text":"b"})", "b", false},
      {"null after value empties it", R"({"text":"a","text":null})", "", false},
      {"null record stays absent", R"({"child":null})", "", false},
      {"empty object gives a record", R"({"child":{}})", "", true},
      {"null document", "null", "", false},
      {"white space around", " \t\r\n{\"text\":\"w\"}\n ", "w", false},
  };
  for (const auto& c : cases) {
    // The checks below sit on the same lines for every case, so the trace is what tells which case
    // failed.
    SCOPED_TRACE(c.name);
    auto got = DecodeJson<Sample>(c.json);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->Text, c.wantText);
    EXPECT_EQ(got->Child.has_value(), c.wantChild);
  }
}

// Takes both ends of the 64-bit range, where a detour through double would lose digits. For the
// ratio -0 only acceptance is checked.
TEST(DecodeJson, NumbersAtTheEdges) {
  auto max = DecodeJson<Sample>(R"({"count":9223372036854775807,"ratio":-0})");
  ASSERT_TRUE(max) << max.error().Message();
  EXPECT_EQ(max->Count, 9223372036854775807);
  auto min = DecodeJson<Sample>(R"({"count":-9223372036854775808,"ratio":1e308})");
  ASSERT_TRUE(min) << min.error().Message();
  // Written through numeric_limits because C++ applies the minus sign to a literal that is already
  // too large: 9223372036854775808 does not fit in std::int64_t.
  EXPECT_EQ(min->Count, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(min->Ratio, 1e308);
  // Twenty nines exceed the unsigned 64-bit maximum, so the value arrives as a floating-point
  // number. Doubles near 1e20 lie 16384 apart, which makes 1e20 itself the nearest one.
  auto integerRatio = DecodeJson<Sample>(R"({"ratio":99999999999999999999})");
  ASSERT_TRUE(integerRatio) << integerRatio.error().Message();
  EXPECT_EQ(integerRatio->Ratio, 1e20);
}

// Compares whole messages, including wording that comes from the JSON library, so a library update
// that rephrases an error shows up here.
TEST(DecodeJson, RejectsWithMessage) {
  struct Case {
    const char* name;
    std::string json;
    std::string want;
  };
  // Type errors name the path from the top: a map key adds ".k", a list element "[1]". Syntax
  // errors give a zero-based byte offset: in "{} {}" the second opening brace is byte 3. For an
  // integer the written form decides, so 1.0 and 1e2 are refused although their values are whole.
  const Case cases[] = {
      {"number for text", R"({"text":1})", "member text is a number, want a string"},
      {"string for flag", R"({"flag":"true"})", "member flag is a string, want true or false"},
      {"fraction for integer", R"({"count":1.0})", "member count is 1.0, want an integer"},
      {"exponent for integer", R"({"count":1e2})", "member count is 1e2, want an integer"},
      {"above int64", R"({"count":9223372036854775808})",
       "member count is 9223372036854775808, beyond the 64-bit integer range"},
      {"below int64", R"({"count":-9223372036854775809})",
       "member count is -9223372036854775809, beyond the 64-bit integer range"},
      {"string for number", R"({"ratio":"1"})", "member ratio is a string, want a number"},
      {"object for list", R"({"list":{}})", "member list is an object, want an array"},
      {"wrong list element", R"({"list":["a",2]})", "member list[1] is a number, want a string"},
      {"array for map", R"({"map":[]})", "member map is an array, want an object"},
      {"deep path", R"({"map":{"k":{"name":false}}})", "member map.k.name is a boolean, want a string"},
      {"array at the top", "[]", "top-level value is an array, want an object"},
      {"empty input", "", "invalid JSON at offset 0: syntax error while parsing value - unexpected end of input; "
                          "expected '[', '{', or a literal"},
      {"two values", "{} {}", "invalid JSON at offset 3: syntax error while parsing value - unexpected '{'; "
                              "expected end of input"},
      {"trailing comma", R"({"text":"a",})", "invalid JSON at offset 12: syntax error while parsing object key - "
                                             "unexpected '}'; expected string literal"},
      {"byte-order mark", "\xEF\xBB\xBF{}", "invalid JSON at offset 0: byte-order mark before the value"},
      {"number overflow", R"({"ratio":1e400})", "invalid JSON at offset 13: number overflow parsing '1e400'"},
      {"invalid UTF-8", "{\"text\":\"\xff\"}",
       "invalid JSON at offset 9: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"},
      {"lone surrogate escape", R"({"text":"\ud800"})",
       "invalid JSON at offset 15: syntax error while parsing value - invalid string: surrogate U+D800..U+DBFF "
       "must be followed by U+DC00..U+DFFF"},
      {"comment", "{/* c */}", "invalid JSON at offset 1: syntax error while parsing object key - invalid "
                               "literal; expected string literal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = DecodeJson<Sample>(c.json);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

TEST(DecodeJson, DeepNestingFailsWithoutRecursion) {
  // The brackets balance, so depth is the only thing wrong with this text.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto got = DecodeJson<Sample>("{\"any\":" + deep + "}");
  ASSERT_FALSE(got);
  // The text before the brackets takes offsets 0 to 6, and its brace is level 1. The next 999
  // brackets, at offsets 7 to 1005, reach level 1000, so the bracket at 1006 is the first one too
  // many.
  EXPECT_EQ(got.error().Message(), "invalid JSON at offset 1006: nesting deeper than 1000 levels");

  // The limit itself is allowed, also inside an ignored member.
  const std::string limit = std::string(kMaxJsonDepth - 1, '[') + std::string(kMaxJsonDepth - 1, ']');
  // The outer object counts as one level, so kMaxJsonDepth - 1 arrays inside it land exactly on
  // the limit.
  EXPECT_TRUE(DecodeJson<Sample>("{\"other\":" + limit + "}"));
}

TEST(DecodeJson, TopLevelContainers) {
  auto list = DecodeJson<std::vector<Inner>>(R"([{"name":"a"},{"NAME":"b"}])");
  ASSERT_TRUE(list) << list.error().Message();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].Name, "b");

  using Nested = std::map<std::string, std::map<std::string, Inner>>;
  // Duplicate keys inside a map follow the same rule as record members: the second "a" leaves "y".
  auto nested = DecodeJson<Nested>(R"({"g":{"a":{"name":"x"},"a":{"name":"y"}}})");
  ASSERT_TRUE(nested) << nested.error().Message();
  EXPECT_EQ(nested->at("g").at("a").Name, "y");

  auto bad = DecodeJson<Nested>(R"({"g":{"a":[]}})");
  ASSERT_FALSE(bad);
  // With no record around it, the path consists of the map keys alone.
  EXPECT_EQ(bad.error().Message(), "member g.a is an array, want an object");

  // A key of the document's own choosing cannot break the message into lines.
  auto odd = DecodeJson<Nested>(R"({"g":{"a\nb.c":1}})");
  ASSERT_FALSE(odd);
  // Parsing turns \n in the key into a real line break, and the message must show it quoted and
  // escaped again. The expected text is a raw string, so its backslash and n are two characters.
  // The quotes also keep the dot in the key from reading as another step of the path.
  EXPECT_EQ(odd.error().Message(), R"(member g."a\nb.c" is a number, want an object)");
}

}  // namespace
}  // namespace vardopkg

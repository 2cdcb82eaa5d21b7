/*
 * Checks that the words after the program name in a UTF-16 argv come out as UTF-8, in order, with
 * an empty word kept.
 */
#include <gtest/gtest.h>

#include "cmd/arguments.h"

namespace cmd {
namespace {

TEST(Arguments, WideWordsBecomeUtf8WithoutTheProgramName) {
  wchar_t program[] = L"ostrel.exe";
  wchar_t create[] = L"create";
  wchar_t latin[] = L"caf\u00e9";
  wchar_t mixed[] = L"\u03b1\u5e94\U0001F600";
  // A universal character name may not stand for a surrogate, so the unpaired 0xD83D is put in as
  // a number.
  wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD83D), L'b', 0};
  wchar_t empty[] = L"";
  wchar_t* argv[] = {program, create, latin, mixed, lone, empty, nullptr};
  EXPECT_EQ(Arguments(6, argv), (std::vector<std::string>{"create", "caf\xc3\xa9",
                                                          "\xce\xb1\xe5\xba\x94\xf0\x9f\x98\x80",
                                                          "a\xef\xbf\xbd" "b", ""}));
  EXPECT_EQ(Arguments(1, argv), std::vector<std::string>{});
  EXPECT_EQ(Arguments(0, argv), std::vector<std::string>{});
}

}  // namespace
}  // namespace cmd

// Tests of the resource and privilege records' shapes: which documents decode and what a wrong one says.
#include "vardopkg/resource.h"

#include <gtest/gtest.h>

namespace vardopkg {
namespace {

// The wanted error is compared whole, so a case pins the member path, the type found and the type
// wanted.
struct Case {
  const char* name;
  const char* json;
  std::string wantError;  // empty: decodes
};

// Decodes each document as T and compares the outcome. A fatal assertion returns from this
// function, so a wrong document that decodes ends its table there and the cases after it do not
// run; a mere difference in the message lets the loop go on.
template <class T>
void runCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = DecodeJson<T>(c.json);
    if (c.wantError.empty()) {
      // The streamed part is evaluated only when the expectation fails, so error() is not called
      // on a result that holds a value.
      EXPECT_TRUE(got) << got.error().Message();
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.wantError);
    }
  }
}

// Member names match in any letter case, but the error path repeats the document's own spelling,
// as in DATA-SHARE.Shares[0].Permission.RO, with array elements numbered from zero. A systemd-unit
// may hold an array of numbers under a member, yet must itself be an object.
TEST(ResourceDecode, Documents) {
  runCases<Resource>({
      {"empty object", "{}", ""},
      {"null", "null", ""},
      {"unknown member ignored", R"({"comment":"x","port-config":{}})", ""},
      {"full sample", R"({"data-share":{"shares":[{"name":"d","permission":{"ro":["a"],"rw":[]},"once":"1"}]},
          "usr-local-linker":{"bin":["b"],"lib":null,"etc":["e"]},"port-config":{"protocol-file":"p"},
          "docker-project":{"projects":[{"name":"n","path":"p","build_params":{"force_pull":true,
          "force_recreate":false,"build":true}}]},"systemd-unit":{"any":[1,2]},
          "dependencies":{"mysql":{"create-db":"yes"}},"api-scope":["a.b"]})", ""},
      {"zero bytes", "", "invalid JSON at offset 0: syntax error while parsing value - unexpected end of input; "
                         "expected '[', '{', or a literal"},
      {"array at the top", "[]", "top-level value is an array, want an object"},
      {"port-config as string", R"({"port-config":"x"})", "member port-config is a string, want an object"},
      {"force_pull as string", R"({"docker-project":{"projects":[{"build_params":{"force_pull":"true"}}]}})",
       "member docker-project.projects[0].build_params.force_pull is a string, want true or false"},
      {"systemd-unit as array", R"({"systemd-unit":[]})", "member systemd-unit is an array, want an object"},
      {"dependency as string", R"({"dependencies":{"mysql":"x"}})",
       "member dependencies.mysql is a string, want an object"},
      {"api-scope element", R"({"api-scope":[1]})", "member api-scope[0] is a number, want a string"},
      {"permission wrong case still checked", R"({"DATA-SHARE":{"Shares":[{"Permission":{"RO":"a"}}]}})",
       "member DATA-SHARE.Shares[0].Permission.RO is a string, want an array"},
  });
}

// join-groups decodes from a string, an array of mixed types, an object or a number, so decoding
// does not settle its shape; username and defaults are each held to one type.
TEST(PrivilegeDecode, Documents) {
  runCases<Privilege>({
      {"sample", R"({"defaults":{"run-as":"package"}})", ""},
      {"join-groups string", R"({"join-groups":"a"})", ""},
      {"join-groups array", R"({"join-groups":["a",1]})", ""},
      {"join-groups object", R"({"join-groups":{"a":true}})", ""},
      {"join-groups number", R"({"join-groups":3.5})", ""},
      {"username number", R"({"username":1})", "member username is a number, want a string"},
      {"defaults as string", R"({"defaults":"root"})", "member defaults is a string, want an object"},
  });
}

// Checks the values too, not just success: unknown members are ignored, so a key that failed to
// match would go unnoticed.
TEST(PrivilegeDecode, TakesMembersInAnyLetterCase) {
  auto got = DecodeJson<Privilege>(R"({"UserName":"u","GROUPNAME":"g","Defaults":{"Run-As":"package"}})");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->UserName, "u");
  EXPECT_EQ(got->GroupName, "g");
  EXPECT_EQ(got->Defaults.RunAs, "package");
}

}  // namespace
}  // namespace vardopkg

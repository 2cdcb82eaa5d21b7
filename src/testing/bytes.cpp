#include "testing/bytes.h"

#include <algorithm>

namespace test_support {

::testing::AssertionResult SameBytes(std::string_view got, std::string_view want) {
  const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (differ.first == got.end() && differ.second == want.end()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were wanted, first difference at offset " << (differ.first - got.begin());
}

}  // namespace test_support

// Comparing large byte strings.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace test_support {

// Equality reported by size and first difference instead of a diff of megabytes.
::testing::AssertionResult SameBytes(std::string_view got, std::string_view want);

}  // namespace test_support

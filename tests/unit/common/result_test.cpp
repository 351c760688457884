#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quellon {
namespace {

struct Failed {
  std::string text;
};

Result<std::unique_ptr<int>> make(bool ok, int& calls) {
  ++calls;
  if (!ok) return fail("no number");
  return std::make_unique<int>(7);
}

// The enclosing function has another value type and another error type.
Result<int, Failed> doubled(bool ok, int& calls) {
  const std::unique_ptr<int> number = QUELLON_TRY_VALUE(make(ok, calls));
  return *number * 2;
}

TEST(Result, TryValueYieldsTheValueOrReturnsTheFailure) {
  int calls = 0;
  auto good = doubled(true, calls);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 14);
  EXPECT_EQ(calls, 1);

  auto bad = doubled(false, calls);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text, "no number");
  EXPECT_EQ(calls, 2);  // the expression runs once
}

}  // namespace
}  // namespace quellon

#pragma once

// gtest checks for Result/Status values that print the error's message on failure.

#include <gtest/gtest.h>

#include "base/error.h"

namespace keyloom::e2e {

template <class T>
::testing::AssertionResult isOk(const std::expected<T, Error>& r) {
  if (r) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << r.error().message();
}

}  // namespace keyloom::e2e

#define ASSERT_OK(expr) ASSERT_TRUE(::keyloom::e2e::isOk(expr))
#define EXPECT_OK(expr) EXPECT_TRUE(::keyloom::e2e::isOk(expr))

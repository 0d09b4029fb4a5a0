#include <gtest/gtest.h>
#include "record/record.hpp"
TEST(Escape, Placeholder) { EXPECT_EQ(escape("a\tb"), "a%09b"); }

// SPDX-License-Identifier: GPL-2.0-or-later
// The textual description of leaves: one rule for every leaf of a kind. Reals are plain
// decimals with the fewest digits that read back to the same double, never with an
// exponent, whole numbers without a point.

#include "platform/metadata_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct DescriptionCase {
    const char* name;
    MetadataValue value;
    std::string expected;
};

const DescriptionCase kDescriptionCases[] = {
    {"a whole real", 72.0, "72"},
    {"a negative whole real", -2.0, "-2"},
    {"zero", 0.0, "0"},
    {"negative zero", -0.0, "-0"},
    {"a short fraction", 2.8, "2.8"},
    {"a small real that is shortest with an exponent", 0.0008, "0.0008"},
    {"a smaller one", 1.0 / 3200, "0.0003125"},
    {"a repeating fraction in full", 1.0 / 3, "0.3333333333333333"},
    {"a signed fraction", -2.0 / 3, "-0.6666666666666666"},
    {"a float widened to double", double(1.8f), "1.7999999523162842"},
    {"a large whole real", 1e21, "1000000000000000000000"},
    {"the smallest denormal", std::numeric_limits<double>::denorm_min(),
     "0." + std::string(323, '0') + "5"},
    {"the largest double", std::numeric_limits<double>::max(),
     "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632"
     "766878171540"
     "458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075"
     "868508455133"
     "942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124"
     "858368"},
    {"an integer", std::int64_t{-42}, "-42"},
    {"text as it is", "1e-3", "1e-3"},
    {"a boolean", true, "true"},
};

TEST(MetadataValue, DescribesEachLeafByOneRuleForItsKind) {
    for (const auto& c : kDescriptionCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(c.value), c.expected);
    }
}

} // namespace

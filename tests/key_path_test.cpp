// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "flatten/key_path.hpp"

struct ChildPathCase {
    const char* parent;
    const char* child;
    const char* joined;
};

class ChildPathTable : public testing::TestWithParam<ChildPathCase> {};

TEST_P(ChildPathTable, TrimsBracesAtTheChildsEndsOnly) {
    EXPECT_EQ(childPath(GetParam().parent, GetParam().child), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(KeyPath, ChildPathTable,
                         testing::Values(ChildPathCase{"", "{Group}", "Group"},
                                         ChildPathCase{"File", "{Group}", "File / Group"},
                                         ChildPathCase{"File", "Size", "File / Size"},
                                         ChildPathCase{"P", "{}", "P / "},
                                         ChildPathCase{"", "}{}{", ""},
                                         ChildPathCase{"", "", ""},
                                         ChildPathCase{"P", "{{X}}", "P / X"},
                                         ChildPathCase{"P", "}X{", "P / X"},
                                         ChildPathCase{"P", "A{B}C", "P / A{B}C"},
                                         ChildPathCase{"{P}", "X", "{P} / X"},
                                         ChildPathCase{"Image 2", "Metadata tags", "Image 2 / Metadata tags"},
                                         ChildPathCase{"K", "a / b[1]", "K / a / b[1]"}));

// SPDX-License-Identifier: GPL-2.0-or-later
#include "record/report_budget.hpp"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint64_t kFixedAllowance = 16u << 20;
constexpr std::uint64_t kAllowancePerFileByte = 4;
constexpr std::uint64_t kMostAllowance = std::uint64_t{2} << 30;

struct ReportBudget {
    std::uint64_t left = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t recordShare = 0; // the part of left that only records may take
    std::uint64_t charged = 0;
};

// One report at a time per process: the tool makes one, each batch worker one after another.
ReportBudget budget;

bool charge(std::uint64_t bytes, std::uint64_t kept) {
    if (budget.left < kept || bytes > budget.left - kept) return false;
    budget.left -= bytes;
    budget.charged += bytes;
    return true;
}

} // namespace

std::uint64_t reportAllowance(std::uint64_t fileBytes) {
    const std::uint64_t scaled = fileBytes > kMostAllowance / kAllowancePerFileByte
                                     ? kMostAllowance
                                     : fileBytes * kAllowancePerFileByte;
    return std::min(kMostAllowance, kFixedAllowance + scaled);
}

void startReportBudget(std::uint64_t fileBytes) {
    const std::uint64_t allowance = reportAllowance(fileBytes);
    budget = {allowance, allowance / 4, 0};
}

void endReportBudget() { budget = {}; }

bool chargeReport(std::uint64_t bytes) { return charge(bytes, budget.recordShare); }

std::uint64_t reportBytesLeft() { return budget.left > budget.recordShare ? budget.left - budget.recordShare : 0; }

bool chargeRecord(std::uint64_t bytes) { return charge(bytes, 0); }

std::uint64_t reportBytesCharged() { return budget.charged; }

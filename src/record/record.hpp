// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>

// The record stream: every line on standard output is one record of three escaped,
// tab-separated fields (section, key path, value).

// Returns the text with NUL written as "\0", then "%", TAB, CR and LF written as
// "%25", "%09", "%0D" and "%0A", in that order.
std::string escape(std::string_view text);

// Writes one record to standard output in a single buffered write (a value past 64 KiB in
// pieces of that size after it), without flushing.
// A record any of whose fields is not valid UTF-8 is dropped whole, as is one past what the
// report's budget (report_budget.hpp) has left, Status records excepted.
void emit(std::string_view section, std::string_view keyPath, std::string_view value);

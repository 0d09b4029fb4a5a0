// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The exit statuses of the programs, after sysexits.h.

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitUsage = 64;       // EX_USAGE: a wrong command line
inline constexpr int kExitOutputError = 74; // EX_IOERR: writing to standard output failed

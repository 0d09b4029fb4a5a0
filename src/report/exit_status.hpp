// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The exit statuses of the programs, after sysexits.h.

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeUnread = 1;   // imgmeta-batch: a file could not be read
inline constexpr int kExitUsage = 64;       // EX_USAGE: a wrong command line
inline constexpr int kExitOutputError = 74; // EX_IOERR: writing to standard output failed
// An imgmeta-batch worker that needed more memory than its limit allows; the batch reads it,
// no user sees it.
inline constexpr int kExitWorkerOutOfMemory = 71; // EX_OSERR

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Exiv2 is prepared lazily, only by the calls that need it: a run that never opens a file
// or parses a packet pays nothing for it.

// Mutes Exiv2's messages for the rest of the run (nothing may reach standard error).
void prepareExiv2();

// Initialises the XMP toolkit once, after prepareExiv2.
void prepareXmpToolkit();

// Returns the XMP toolkit to its state right after prepareXmpToolkit. Parsing a packet
// registers every namespace it declares for the rest of the process, and a later packet that
// binds one of those prefixes to another namespace (or the namespace to another prefix) would
// see its tags renamed; a process that reports many files calls this after each one, so that
// every file's tag paths are those it gets alone.
void resetXmpNamespaces();

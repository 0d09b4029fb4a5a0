// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Keeps a file that shrinks while it is mapped from ending the run. Once a file is
// shortened, reading a page of its mapping that lies wholly past the new end raises
// SIGBUS. While any guarded mapping lives, a handler answers such a fault inside one of
// them by mapping zero pages over the mapping from the faulting page to its end, and the
// read goes on: the reader sees zeros where the file ended, which every reader of file
// bytes already treats as malformed content. Any other SIGBUS, raised by a fault or sent,
// gets the action that was in place before, as if the handler were not there. The handler
// is installed when the first guarded mapping is registered and the earlier action is put
// back when the last one goes, so no signal action is changed while no file is mapped.
//
// The guarded mappings are a small fixed table the handler reads without locks. The
// registration itself is for one thread.

#include <cstddef>

// Guards the read-only mapping that starts at the page-aligned address and is length
// bytes long. False, with nothing changed, when the table is full or the handler cannot be
// installed; the caller must then not keep the mapping.
bool guardMapping(const void* start, std::size_t length);

// Ends the guard of the mapping that starts at the address, before it is unmapped.
void unguardMapping(const void* start);

// True when the length bytes from the address lie within one guarded mapping.
bool isInGuardedMapping(const void* address, std::size_t length);

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// The paths of a batch, one at a time: the arguments in order, where "-" stands for the
// paths read from standard input (one per line, or ended by NUL), and with recursion each
// folder among them replaced by the regular files below it.
//
// Recursion lists a folder's entries in the byte order of their names and enters a
// subfolder at its place in that order. Only regular files are given; symbolic links found
// inside a folder are neither followed nor given, and neither are other kinds of entries.
// A path given as an argument or on standard input is followed when it is a symbolic link.
// A folder that cannot be opened or listed is given as a path itself, so that its report
// says why. Empty entries of standard input are skipped; no other path is changed.

// One folder being listed: its entries in order and the next one to give.
struct FolderLevel {
    struct Entry {
        std::string name;
        bool isFolder = false;
    };

    FolderLevel() = default;
    FolderLevel(FolderLevel&& other) noexcept;
    FolderLevel& operator=(FolderLevel&& other) noexcept;
    FolderLevel(const FolderLevel&) = delete;
    FolderLevel& operator=(const FolderLevel&) = delete;
    ~FolderLevel();

    int descriptor = -1; // kept open to open the subfolders below it; owned
    dev_t device = 0;
    ino_t inode = 0;
    std::string path; // ends with "/"
    std::vector<Entry> entries;
    std::size_t next = 0;
};

struct PathFeed {
    std::vector<std::string> arguments;
    std::size_t nextArgument = 0;
    char separator = '\n';
    bool recursive = false;

    int inputDescriptor = 0;   // standard input unless a test gives another
    bool readingInput = false; // between a "-" argument and the end of the input
    bool inputEnded = false;
    std::string input;           // read from the input and not yet given
    std::size_t inputOffset = 0; // where the next entry of input starts

    std::vector<FolderLevel> folders; // the folders being listed, outermost first
};

enum class FeedStep { path, needsInput, ended };

struct FeedResult {
    FeedStep step = FeedStep::ended;
    std::string path; // for FeedStep::path
};

PathFeed makePathFeed(std::vector<std::string> arguments, char separator, bool recursive);

// The next path; needsInput when the next path lies in standard input that has not been
// read yet (call readFeedInput, then ask again), ended after the last path.
FeedResult findNextPath(PathFeed& feed);

// Reads once from the feed's input descriptor (blocking only when nothing is ready); the
// end of the input, or a failed read, ends it.
void readFeedInput(PathFeed& feed);

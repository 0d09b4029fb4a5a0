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
// subfolder at its place in that order. Only regular files are given, and with extensions
// chosen only those whose extension is among them; symbolic links found inside a folder are
// neither followed nor given unless links are followed, and other kinds of entries never
// are. Following links, each folder is entered once (by device and inode): a link to a
// folder on its own way is a loop, given as a notice, and a second way to a folder already
// walked is skipped. A path given as an argument or on standard input is followed when it
// is a symbolic link. A folder that cannot be opened or listed, for want of permission or
// of descriptors alike, is given as a path itself with the reason, so that its report
// says why and no file below it is lost without a word. Only a few folders of the way down
// hold a descriptor at a time, so a tree deeper than the descriptor limit is walked whole.
// Empty entries of standard input are skipped; no other path is changed.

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

    int descriptor = -1; // open to open the subfolders below it, or -1 when released; owned
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // in the folder above it; the path as given for the outermost
    std::string path; // ends with "/"
    std::vector<Entry> entries;
    std::size_t next = 0;
};

struct PathFeed {
    std::vector<std::string> arguments;
    std::size_t nextArgument = 0;
    char separator = '\n';
    bool recursive = false;
    bool followLinks = false;            // -r follows symbolic links
    std::vector<std::string> extensions; // lower case; -r gives every regular file when empty

    int inputDescriptor = 0;   // standard input unless a test gives another
    bool readingInput = false; // between a "-" argument and the end of the input
    bool inputEnded = false;
    std::string input;           // read from the input and not yet given
    std::size_t inputOffset = 0; // where the next entry of input starts

    std::vector<FolderLevel> folders; // the folders being listed, outermost first
    std::vector<std::pair<dev_t, ino_t>> walked; // sorted; the folders entered, when following links
};

// notice: a path that is not reported (a link loop), with a reason for the user.
enum class FeedStep { path, notice, needsInput, ended };

struct FeedResult {
    FeedStep step = FeedStep::ended;
    std::string path;    // for FeedStep::path and FeedStep::notice
    std::string failure; // why a folder given as a path could not be listed; the notice
};

PathFeed makePathFeed(std::vector<std::string> arguments, char separator, bool recursive);

// The next path; needsInput when the next path lies in standard input that has not been
// read yet (call readFeedInput, then ask again), ended after the last path.
FeedResult findNextPath(PathFeed& feed);

// Reads once from the feed's input descriptor (blocking only when nothing is ready); the
// end of the input, or a failed read, ends it.
void readFeedInput(PathFeed& feed);

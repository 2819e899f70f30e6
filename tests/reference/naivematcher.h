// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string_view>

// File-list patterns matched the plainest way: the reference that NamePattern is checked against
// by its tests and by the fuzz target fuzz_namepattern. Each character of the name and of the
// pattern is read one at a time and case-folded with Qt's own table, and "*" is tried as every
// run of characters in turn by recursion (remembering what was tried, so that long inputs stay
// quick). Nothing is shared with NamePattern's own matcher but the one strict UTF-8 decoder.
namespace naivematcher {

// True when `rawName`, the bytes of a name on disk, matches `pattern`: any of its alternatives
// separated by ";", or the whole text as one pattern when `single` is set (NamePattern::single).
bool matches(const QString& pattern, std::string_view rawName, bool single = false);

} // namespace naivematcher

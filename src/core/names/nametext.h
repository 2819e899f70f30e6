// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for file names as raw bytes: case folding, the characters of a name or a pattern, and
// sorting. Shared by the pattern matcher and the directory listings; not part of the core's
// interface.

#include "core/names/namelist.h"

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nametext {

// Unicode simple case folding; a byte that is not valid UTF-8 (utf8::kInvalidBase + byte) stays
// as it is.
char32_t fold(char32_t c);

// Appends the characters of a name or pattern held in a QString as code points. A kept byte
// (utf8::kEscapeBase + byte) becomes utf8::kInvalidBase + byte, the character that
// utf8::decode() gives for that byte of a raw name, so the two compare equal; any other lone
// surrogate stays as it is and equals nothing in a raw name.
void appendCodePoints(QStringView text, std::vector<char32_t>& out);

// Writes the case-folded characters of the raw name `raw` to `out`, which has room for
// raw.size() characters, and returns how many there are.
std::size_t foldRaw(std::string_view raw, char32_t* out);

// Collects raw names and hands them back sorted ascending without regard to case, ties by code
// point. The names are copied once, when they are added, into one buffer that the sorted list
// then keeps (NameList): no heap block per name. Each entry that the sort moves carries the first
// 16 bytes of the name's sort key as two big-endian integers (zero-padded; names hold no zero
// byte), which settles nearly every comparison. The rest of a key is folded on the fly for ASCII
// names and kept in a shared buffer for the others.
//
// The sort key of a name is its case-folded characters as UTF-8, whose byte order is the order
// of the code points; a byte that is not valid UTF-8 is kept as it is. Comparing keys bytewise
// orders names without regard to case; equal keys are then ordered by the raw names (code point
// order for valid UTF-8).
class SortedNames
{
public:
    // Adds a name of at most 4 GiB.
    void add(std::string_view raw);
    std::size_t size() const { return m_entries.size(); }
    // The names added, sorted; this collection is empty afterwards.
    NameList take();

private:
    // What the sort moves: the head of the key and the name's number.
    struct Entry
    {
        std::uint64_t head0;
        std::uint64_t head1;
        std::uint32_t index;
    };
    // Where a name and its key are kept.
    struct Name
    {
        std::size_t rawBegin;
        std::size_t keyBegin; // kAsciiKey: the key is the name folded on the fly
        std::uint32_t rawLength;
        std::uint32_t keyLength;
    };
    static constexpr std::size_t kAsciiKey = static_cast<std::size_t>(-1);

    std::string_view raw(const Name& name) const;
    int compareKeys(const Name& a, const Name& b) const;
    bool less(const Entry& a, const Entry& b) const;

    std::string m_bytes; // the raw names back to back, in the order added
    std::string m_keys;  // the keys of names that are not ASCII
    std::vector<Name> m_names;
    std::vector<Entry> m_entries;
};

} // namespace nametext

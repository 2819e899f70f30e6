// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/names/utf8.h"

#include <cstdint>
#include <cstring>

namespace utf8 {

// Decoded invalid bytes lie in kInvalidBase + 0x80 to kInvalidBase + 0xFF, since bytes below 0x80
// always decode as themselves, so one lower bound separates them from every code point.
bool isInvalid(char32_t c)
{
    return c >= kInvalidBase;
}

char32_t decode(std::string_view s, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // Precondition: pos < s.size(); the byte is read unchecked.
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // Lead byte 110xxxxx, 1110xxxx or 11110xxx sets the length; a continuation byte or 0xF8 to
    // 0xFF leaves it 0. Example: 0xC3 gives length 2 and c = 0x03.
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    }
    // Only the lead byte is consumed, so the next byte is decoded again as a start of its own.
    if (length == 0 || pos + static_cast<std::size_t>(length) > s.size()) {
        ++pos;
        return kInvalidBase + b0;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char b = byte(pos + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kInvalidBase + b0;
        }
        // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0, below the minimum 0x80), surrogates (ED A0 80 gives
    // 0xD800) and values above U+10FFFF (F4 90 80 80).
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kInvalidBase + b0;
    }
    pos += static_cast<std::size_t>(length);
    return c;
}

bool isValid(std::string_view s)
{
    // Empty input is valid; ASCII bytes skip decode.
    std::size_t pos = 0;
    while (pos < s.size()) {
        if (static_cast<unsigned char>(s[pos]) < 0x80)
            ++pos;
        else if (isInvalid(decode(s, pos)))
            return false;
    }
    return true;
}

bool isAscii(std::string_view s)
{
    // Eight bytes at a time: names are short, but this keeps the common case cheap.
    std::size_t i = 0;
    const std::size_t n = s.size();
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        // memcpy avoids an unaligned load; the mask tests the high bit of all eight bytes, so byte
        // order does not matter.
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    // The remaining n % 8 bytes.
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(s[i]) & 0x80)
            return false;
    }
    return true;
}

void append(std::string& out, char32_t c)
{
    // The range of c picks the length; 0xE9 becomes C3 A9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isEscapedByte(char16_t unit)
{
    // Only U+DC80 to U+DCFF count, matching decode, which never marks a byte below 0x80 invalid.
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

} // namespace utf8

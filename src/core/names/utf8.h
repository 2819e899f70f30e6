// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as names and texts on disk use it, strictly: a character is the shortest sequence for a
// code point up to U+10FFFF that is not a surrogate; every other byte is not valid UTF-8. One
// rule for everything the program decodes itself: names and patterns, the path codec
// (fsutil::pathFromNative) and the parameter file's encoding.
namespace utf8 {

// A byte that does not start a valid sequence decodes to kInvalidBase + byte: above every
// Unicode code point, so it never equals a character of a pattern, and it counts as one
// character (as QString::fromUtf8 shows it as one replacement character).
inline constexpr char32_t kInvalidBase = 0x110000;

bool isInvalid(char32_t c);

// Decodes one character at `pos` and advances `pos` past it; a byte that does not begin a
// complete, shortest-form sequence of a valid code point decodes to kInvalidBase + byte and
// advances `pos` by one.
char32_t decode(std::string_view s, std::size_t& pos);

// True when every byte of `s` is part of a valid sequence.
bool isValid(std::string_view s);

// True when every byte of `s` is below 0x80.
bool isAscii(std::string_view s);

// Appends the sequence of code point `c` (not a surrogate, at most U+10FFFF).
void append(std::string& out, char32_t c);

// A byte that is not valid UTF-8, kept in a QString path (fsutil::pathFromNative), is the lone
// surrogate kEscapeBase + byte: U+DC80 to U+DCFF.
inline constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(char16_t unit);

} // namespace utf8

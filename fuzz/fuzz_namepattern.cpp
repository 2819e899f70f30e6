// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the file-list pattern matcher. The input holds a pattern and a name; the
// fast matcher (NamePattern) must agree with the plain recursive one (naivematcher) on the raw
// name, as a list of ";"-joined patterns and as one pattern, and on the decoded name whenever the
// name is valid UTF-8.
//
// Input: one byte of flags, then the pattern's UTF-8 up to the first 0x01 byte, then the name's
// raw bytes (any bytes, as a file name on disk may hold).
#include "core/names/namepattern.h"
#include "core/names/utf8.h"
#include "reference/naivematcher.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = input.find('\x01');
    const std::string_view patternBytes = input.substr(0, split);
    const std::string_view name =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const QString pattern =
        QString::fromUtf8(patternBytes.data(), static_cast<qsizetype>(patternBytes.size()));

    const NamePattern list(pattern);
    const NamePattern single = NamePattern::single(pattern);
    const bool listMatches = list.matchesRaw(name);
    const bool singleMatches = single.matchesRaw(name);
    check(listMatches == naivematcher::matches(pattern, name));
    check(singleMatches == naivematcher::matches(pattern, name, true));

    // A valid UTF-8 name is the same name as text.
    if (utf8::isValid(name)) {
        const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        check(list.matches(text) == listMatches);
        check(single.matches(text) == singleMatches);
    }
    // "*" matches every name, and a pattern always matches when joined with "*".
    if (data[0] & 1)
        check(NamePattern(pattern + QStringLiteral(";*")).matchesRaw(name));
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/names/namepattern.h"

#include "core/names/nametext.h"
#include "core/names/utf8.h"

#include <QList>

#include <array>
#include <cstddef>

namespace {

using Alternative = NamePattern::Alternative;

constexpr char32_t kAnyRun = U'*';
constexpr char32_t kAnyOne = U'?';

Alternative compile(QStringView text)
{
    std::vector<char32_t> characters;
    characters.reserve(static_cast<std::size_t>(text.size()));
    nametext::appendCodePoints(text, characters);
    Alternative out;
    out.characters.reserve(characters.size());
    std::size_t runBegin = 0;
    for (const char32_t c : characters) {
        if (c == kAnyRun) {
            // Runs of "*" match like one "*".
            if (!out.characters.empty() && out.characters.back() == kAnyRun)
                continue;
            out.runs.push_back({runBegin, out.characters.size()});
            runBegin = out.characters.size() + 1;
        }
        out.characters.push_back(nametext::fold(c));
    }
    out.runs.push_back({runBegin, out.characters.size()});
    return out;
}

// Whole-name wildcard match. `at(i)` yields the i-th case-folded character of a name of
// `nameLength` characters. The run before the first "*" must stand at the start of the name and
// the run after the last "*" at its end; each run between them is taken at its leftmost place
// after the one before, which leaves the most room for the rest. So a match costs at most the
// name's length times the pattern's, whatever the pattern, and the usual patterns ("*.hgd",
// "260315-*.hgd") look only at the characters their runs cover.
template <typename At>
bool wildcardMatch(const Alternative& pattern, std::size_t nameLength, At at)
{
    const auto runMatches = [&](const Alternative::Run& run, std::size_t from) {
        for (std::size_t p = run.begin; p < run.end; ++p) {
            const char32_t pc = pattern.characters[p];
            if (pc != kAnyOne && pc != at(from + (p - run.begin)))
                return false;
        }
        return true;
    };
    const Alternative::Run& first = pattern.runs.front();
    const std::size_t firstLength = first.end - first.begin;
    if (pattern.runs.size() == 1)
        return nameLength == firstLength && runMatches(first, 0);
    const Alternative::Run& last = pattern.runs.back();
    const std::size_t lastLength = last.end - last.begin;
    if (nameLength < firstLength + lastLength || !runMatches(first, 0) ||
        !runMatches(last, nameLength - lastLength))
        return false;
    std::size_t from = firstLength;
    const std::size_t limit = nameLength - lastLength;
    for (std::size_t r = 1; r + 1 < pattern.runs.size(); ++r) {
        const Alternative::Run& run = pattern.runs[r];
        const std::size_t length = run.end - run.begin;
        while (from + length <= limit && !runMatches(run, from))
            ++from;
        if (from + length > limit)
            return false;
        from += length;
    }
    return true;
}

} // namespace

NamePattern::NamePattern(const QString& pattern) : m_text(pattern)
{
    for (const QStringView part : QStringView(pattern).split(u';'))
        m_alternatives.push_back(compile(part));
}

NamePattern NamePattern::single(const QString& pattern)
{
    NamePattern result(QString{});
    result.m_text = pattern;
    result.m_alternatives.assign(1, compile(pattern));
    return result;
}

bool NamePattern::matches(QStringView name) const
{
    std::vector<char32_t> folded;
    folded.reserve(static_cast<std::size_t>(name.size()));
    nametext::appendCodePoints(name, folded);
    for (char32_t& c : folded)
        c = nametext::fold(c);
    for (const auto& alternative : m_alternatives) {
        if (wildcardMatch(alternative, folded.size(), [&](std::size_t i) { return folded[i]; }))
            return true;
    }
    return false;
}

bool NamePattern::matchesRaw(std::string_view rawName) const
{
    // An ASCII name's characters are its bytes: folded only where a run looks at them.
    if (utf8::isAscii(rawName)) {
        const auto at = [rawName](std::size_t i) {
            return nametext::fold(static_cast<unsigned char>(rawName[i]));
        };
        for (const auto& alternative : m_alternatives) {
            if (wildcardMatch(alternative, rawName.size(), at))
                return true;
        }
        return false;
    }
    // A file name has at most 255 bytes, so the stack buffer nearly always suffices.
    std::array<char32_t, 256> buffer;
    std::vector<char32_t> heap;
    char32_t* folded = buffer.data();
    if (rawName.size() > buffer.size()) {
        heap.resize(rawName.size());
        folded = heap.data();
    }
    const std::size_t length = nametext::foldRaw(rawName, folded);
    for (const auto& alternative : m_alternatives) {
        if (wildcardMatch(alternative, length, [folded](std::size_t i) { return folded[i]; }))
            return true;
    }
    return false;
}

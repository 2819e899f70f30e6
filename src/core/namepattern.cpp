/*
 * Matches names against patterns joined by ";", each compiled once into case-folded code points.
 * The constructor splits the text into alternatives. matches() folds a QString name and
 * matchesRaw() folds the bytes on disk. Both try each alternative with the same matcher until one
 * succeeds. Names and patterns must both be folded through nametext, or letters that differ only
 * in case stop matching.
 */
#include "core/namepattern.h"

#include "core/nametext.h"

#include <QList>

#include <array>
#include <cstddef>

namespace {

constexpr char32_t kAnyRun = U'*';
constexpr char32_t kAnyOne = U'?';

// Turns one alternative into folded code points. An empty text gives an empty pattern, which
// matches only the empty name.
std::vector<char32_t> compile(QStringView text)
{
    std::vector<char32_t> characters;
    characters.reserve(static_cast<std::size_t>(text.size()));
    nametext::appendCodePoints(text, characters);
    std::vector<char32_t> out;
    out.reserve(characters.size());
    for (const char32_t c : characters) {
        // Runs of "*" match like one "*"; keeping one keeps the matcher's backtracking short.
        if (c == kAnyRun && !out.empty() && out.back() == kAnyRun)
            continue;
        out.push_back(nametext::fold(c));
    }
    return out;
}

// Whole-name wildcard match. `at(i)` yields the i-th case-folded character of the name. Linear
// with backtracking to the last "*" only, so no pattern makes it exponential.
template <typename At>
bool wildcardMatch(const std::vector<char32_t>& pattern, std::size_t nameLength, At at)
{
    const std::size_t patternLength = pattern.size();
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = kNone;
    std::size_t starN = 0;
    // On a mismatch after a star, the star takes one more name character and matching resumes
    // after it. For example, "a*c" against "abc" fails "c" against "b", so starN becomes 2 and "c"
    // then matches "c".
    while (n < nameLength) {
        if (p < patternLength) {
            const char32_t pc = pattern[p];
            if (pc == kAnyRun) {
                starP = ++p;
                starN = n;
                continue;
            }
            if (pc == kAnyOne || pc == at(n)) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starP == kNone)
            return false;
        p = starP;
        n = ++starN;
    }
    // Stars left at the end match the empty rest, so "ab*" accepts "ab".
    while (p < patternLength && pattern[p] == kAnyRun)
        ++p;
    return p == patternLength;
}

} // namespace

NamePattern::NamePattern(const QString& pattern) : m_text(pattern)
{
    for (const QStringView part : QStringView(pattern).split(u';'))
        m_alternatives.push_back(compile(part));
}

NamePattern NamePattern::single(const QString& pattern)
{
    // The empty text yields one empty alternative, which the next lines replace with the whole
    // pattern compiled unsplit.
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
    // A file name has at most 255 bytes, so the stack buffer nearly always suffices.
    std::array<char32_t, 256> buffer;
    std::vector<char32_t> heap;
    char32_t* folded = buffer.data();
    // foldRaw writes at most one character per byte, so rawName.size() entries are enough.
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "reference/naivematcher.h"

#include "core/names/utf8.h"

#include <QChar>

#include <cstddef>
#include <vector>

namespace {

// The characters of a raw name: each valid UTF-8 sequence is its code point, each other byte
// the character utf8::kInvalidBase + byte, which equals no character of a pattern's text.
std::vector<char32_t> nameCharacters(std::string_view raw)
{
    std::vector<char32_t> out;
    std::size_t pos = 0;
    while (pos < raw.size())
        out.push_back(utf8::decode(raw, pos));
    return out;
}

// The characters of a pattern's text: surrogate pairs joined; a byte kept in a path
// (U+DC80 to U+DCFF, fsutil::pathFromNative) stands for that byte of a raw name.
std::vector<char32_t> patternCharacters(QStringView text)
{
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            out.push_back(QChar::surrogateToUcs4(unit, text[++i].unicode()));
        else if (unit >= 0xDC80 && unit <= 0xDCFF)
            out.push_back(utf8::kInvalidBase + (unit - 0xDC00));
        else
            out.push_back(unit);
    }
    return out;
}

char32_t folded(char32_t c)
{
    return c < utf8::kInvalidBase ? QChar::toCaseFolded(c) : c;
}

class Matcher
{
public:
    Matcher(const std::vector<char32_t>& pattern, const std::vector<char32_t>& name)
        : m_pattern(pattern), m_name(name),
          m_memo((pattern.size() + 1) * (name.size() + 1), Unknown)
    {}

    // Does pattern[p...] match name[n...] exactly?
    bool match(std::size_t p, std::size_t n)
    {
        signed char& known = m_memo[p * (m_name.size() + 1) + n];
        if (known == Unknown)
            known = compute(p, n) ? Yes : No;
        return known == Yes;
    }

private:
    enum : signed char
    {
        Unknown = -1,
        No = 0,
        Yes = 1
    };

    bool compute(std::size_t p, std::size_t n)
    {
        if (p == m_pattern.size())
            return n == m_name.size();
        const char32_t c = m_pattern[p];
        if (c == U'*')
            return match(p + 1, n) || (n < m_name.size() && match(p, n + 1));
        if (n == m_name.size())
            return false;
        if (c == U'?' || folded(c) == folded(m_name[n]))
            return match(p + 1, n + 1);
        return false;
    }

    const std::vector<char32_t>& m_pattern;
    const std::vector<char32_t>& m_name;
    std::vector<signed char> m_memo;
};

bool matchesOne(QStringView pattern, const std::vector<char32_t>& name)
{
    const std::vector<char32_t> characters = patternCharacters(pattern);
    return Matcher(characters, name).match(0, 0);
}

} // namespace

namespace naivematcher {

bool matches(const QString& pattern, std::string_view rawName, bool single)
{
    const std::vector<char32_t> name = nameCharacters(rawName);
    if (single)
        return matchesOne(pattern, name);
    qsizetype begin = 0;
    for (;;) {
        const qsizetype end = pattern.indexOf(QLatin1Char(';'), begin);
        const QStringView part = QStringView(pattern).mid(begin, end < 0 ? -1 : end - begin);
        if (matchesOne(part, name))
            return true;
        if (end < 0)
            return false;
        begin = end + 1;
    }
}

} // namespace naivematcher

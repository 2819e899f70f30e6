#pragma once

// Helpers for file names as raw bytes: UTF-8 decoding that keeps invalid bytes, case folding and
// sort keys. Shared by the pattern matcher and the directory listings; not part of the public
// interface of the controls.

#include <QByteArray>
#include <QChar>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace nametext {

// A byte that does not start a valid UTF-8 sequence decodes to kInvalidBase + byte: above every
// Unicode code point, so it never equals a character of a pattern, and it counts as one
// character (as QString::fromUtf8 shows it as one replacement character).
inline constexpr char32_t kInvalidBase = 0x110000;

inline bool isInvalid(char32_t c)
{
    return c >= kInvalidBase;
}

// Lower-case table for the ASCII range: the Unicode simple case folding of A-Z is a-z and no
// other ASCII character folds.
struct AsciiFold
{
    std::array<unsigned char, 128> table{};
    constexpr AsciiFold()
    {
        for (int i = 0; i < 128; ++i)
            table[static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    }
};
inline constexpr AsciiFold kAsciiFold;

inline unsigned char foldAscii(unsigned char c)
{
    return kAsciiFold.table[c];
}

inline bool isAscii(std::string_view s)
{
    // Eight bytes at a time: names are short, but this keeps the common case cheap.
    std::size_t i = 0;
    const std::size_t n = s.size();
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ULL)
            return false;
    }
    for (; i < n; ++i) {
        if (static_cast<unsigned char>(s[i]) & 0x80)
            return false;
    }
    return true;
}

// Decodes one character at `pos` and advances `pos`; a byte that does not begin a complete,
// shortest-form sequence of a valid code point decodes to kInvalidBase + byte.
inline char32_t decodeUtf8(std::string_view s, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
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
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kInvalidBase + b0;
    }
    pos += static_cast<std::size_t>(length);
    return c;
}

// A byte that is not valid UTF-8, kept in a QString path (fsutil::pathFromNative), is the lone
// surrogate kEscapeBase + byte: U+DC80 to U+DCFF.
inline constexpr char16_t kEscapeBase = 0xDC00;

inline bool isEscapedByte(char16_t unit)
{
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

// Appends the characters of a name or pattern held in a QString as code points. A kept byte
// becomes kInvalidBase + byte, the character that decodeUtf8() gives for that byte of a raw
// name, so the two compare equal; any other lone surrogate stays as it is and equals nothing in
// a raw name.
inline void appendCodePoints(QStringView text, std::vector<char32_t>& out)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(unit, text[++i].unicode()));
        } else if (isEscapedByte(unit)) {
            out.push_back(kInvalidBase + (unit - kEscapeBase));
        } else {
            out.push_back(unit);
        }
    }
}

// Unicode simple case folding; invalid bytes stay as they are.
inline char32_t fold(char32_t c)
{
    if (c < 0x80)
        return foldAscii(static_cast<unsigned char>(c));
    if (isInvalid(c))
        return c;
    return QChar::toCaseFolded(c);
}

// Appends the case-folded characters of a raw name to `out`.
inline void appendFolded(std::string_view raw, std::vector<char32_t>& out)
{
    std::size_t pos = 0;
    while (pos < raw.size())
        out.push_back(fold(decodeUtf8(raw, pos)));
}

inline void appendUtf8(std::string& out, char32_t c)
{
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

// Appends the sort key of a raw name: its case-folded characters as UTF-8, whose byte order is
// the order of the code points. An invalid byte is kept as it is. Comparing keys bytewise orders
// names without regard to case; equal keys are then ordered by the raw names (code point order
// for valid UTF-8).
inline void appendSortKey(std::string& out, std::string_view raw)
{
    if (isAscii(raw)) {
        const std::size_t begin = out.size();
        out.resize(begin + raw.size());
        char* key = out.data() + begin;
        for (std::size_t i = 0; i < raw.size(); ++i)
            key[i] = static_cast<char>(foldAscii(static_cast<unsigned char>(raw[i])));
        return;
    }
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const char32_t c = decodeUtf8(raw, pos);
        if (isInvalid(c))
            out.push_back(static_cast<char>(c - kInvalidBase));
        else
            appendUtf8(out, fold(c));
    }
}

// Collects raw names and hands them back sorted ascending without regard to case, ties by code
// point. Each name is copied once, when it is added. Each entry carries the first 16 bytes of
// the name's sort key as two big-endian integers (zero-padded; names hold no zero byte), which
// settles nearly every comparison. The rest of a key is folded on the fly for ASCII names and
// kept in a shared buffer for the others.
class SortedNames
{
public:
    void add(std::string_view raw);
    std::size_t size() const { return m_names.size(); }
    std::vector<QByteArray> take();

private:
    struct Entry
    {
        std::uint64_t head0;
        std::uint64_t head1;
        std::uint32_t index;
        std::uint32_t keyBegin; // kAsciiKey: fold the name itself
    };
    static constexpr std::uint32_t kAsciiKey = 0xFFFFFFFFu;

    std::string_view raw(const Entry& entry) const;
    int compareKeys(const Entry& a, const Entry& b) const;

    std::vector<QByteArray> m_names;
    std::vector<std::uint32_t> m_keyLengths;
    std::string m_keys;
    std::vector<Entry> m_entries;
};

} // namespace nametext

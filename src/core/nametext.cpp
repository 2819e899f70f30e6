/*
 * Turns raw file-name bytes into case-folded code points and byte sort keys, and sorts collected
 * names by them. utf8::decode keeps each invalid byte as kInvalidBase + byte, and fold()
 * lower-cases through an ASCII table or QChar::toCaseFolded while leaving those bytes alone.
 * SortedNames::add copies a name, records its key length and a 16-byte key head, and stores the
 * full key in m_keys only for non-ASCII names. take() sorts entries by head, then full key, then
 * raw bytes, moves the names out and empties every container so the object can be filled again.
 */
#include "core/nametext.h"

#include "core/utf8.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>

namespace nametext {

namespace {

// Lower-case table for the ASCII range: the Unicode simple case folding of A-Z is a-z and no
// other ASCII character folds.
struct AsciiFold
{
    std::array<unsigned char, 128> table{};
    // Built at compile time: 'A' (65) maps to 'a' (97), every other entry to itself.
    constexpr AsciiFold()
    {
        for (int i = 0; i < 128; ++i)
            table[static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    }
};
constexpr AsciiFold kAsciiFold;

unsigned char foldAscii(unsigned char c)
{
    // Precondition: c < 128, the table's size.
    return kAsciiFold.table[c];
}

// Appends the sort key of a raw name (see SortedNames).
void appendSortKey(std::string& out, std::string_view raw)
{
    // For ASCII names the key is the name folded byte by byte, so it has the name's length.
    if (utf8::isAscii(raw)) {
        const std::size_t begin = out.size();
        out.resize(begin + raw.size());
        char* key = out.data() + begin;
        for (std::size_t i = 0; i < raw.size(); ++i)
            key[i] = static_cast<char>(foldAscii(static_cast<unsigned char>(raw[i])));
        return;
    }
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const char32_t c = utf8::decode(raw, pos);
        // An invalid byte goes into the key as the raw byte (0x80 to 0xFF); a valid character is
        // folded and re-encoded, so C3 89 becomes C3 A9 and the key may differ in length from the
        // name.
        if (utf8::isInvalid(c))
            out.push_back(static_cast<char>(c - utf8::kInvalidBase));
        else
            utf8::append(out, fold(c));
    }
}

// Up to 8 key bytes as a big-endian integer, zero-padded.
std::uint64_t headOf(const unsigned char* bytes)
{
    // Reads exactly 8 bytes, so callers pass zero-filled buffers; "ab" gives 0x6162000000000000,
    // so integer order is byte order and a shorter prefix sorts first.
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

char32_t fold(char32_t c)
{
    if (c < 0x80)
        return foldAscii(static_cast<unsigned char>(c));
    if (utf8::isInvalid(c))
        return c;
    return QChar::toCaseFolded(c);
}

void appendCodePoints(QStringView text, std::vector<char32_t>& out)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        // A valid pair becomes one code point; an unpaired high surrogate falls through to the
        // later branches.
        if (QChar::isHighSurrogate(unit) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(unit, text[++i].unicode()));
        } else if (utf8::isEscapedByte(unit)) {
            out.push_back(utf8::kInvalidBase + (unit - utf8::kEscapeBase));
        } else {
            out.push_back(unit);
        }
    }
}

std::size_t foldRaw(std::string_view raw, char32_t* out)
{
    // Precondition: out holds at least raw.size() entries; decoding yields at most one character
    // per byte.
    if (utf8::isAscii(raw)) {
        for (std::size_t i = 0; i < raw.size(); ++i)
            out[i] = foldAscii(static_cast<unsigned char>(raw[i]));
        return raw.size();
    }
    std::size_t length = 0;
    std::size_t pos = 0;
    while (pos < raw.size())
        out[length++] = fold(utf8::decode(raw, pos));
    return length;
}

void SortedNames::add(std::string_view name)
{
    // The index links an entry to its name in m_names and its length in m_keyLengths, which grow
    // in step.
    const auto index = static_cast<std::uint32_t>(m_names.size());
    m_names.emplace_back(name.data(), static_cast<qsizetype>(name.size()));
    unsigned char head[16] = {};
    Entry entry{0, 0, index, kAsciiKey};
    if (utf8::isAscii(name)) {
        // Only the head is folded here; compareKeys folds later bytes of ASCII names on demand.
        const std::size_t n = std::min<std::size_t>(name.size(), 16);
        for (std::size_t i = 0; i < n; ++i)
            head[i] = foldAscii(static_cast<unsigned char>(name[i]));
        m_keyLengths.push_back(static_cast<std::uint32_t>(name.size()));
    } else {
        // The full key goes into the shared buffer and keyBegin records where it starts.
        const std::size_t begin = m_keys.size();
        appendSortKey(m_keys, name);
        const std::size_t length = m_keys.size() - begin;
        std::memcpy(head, m_keys.data() + begin, std::min<std::size_t>(length, 16));
        entry.keyBegin = static_cast<std::uint32_t>(begin);
        m_keyLengths.push_back(static_cast<std::uint32_t>(length));
    }
    // Names shorter than 16 key bytes leave the rest of the head zero.
    entry.head0 = headOf(head);
    entry.head1 = headOf(head + 8);
    m_entries.push_back(entry);
}

std::size_t SortedNames::size() const
{
    return m_names.size();
}

std::string_view SortedNames::raw(const Entry& entry) const
{
    const QByteArray& name = m_names[entry.index];
    return std::string_view(name.constData(), static_cast<std::size_t>(name.size()));
}

// Compares whole sort keys; only reached when the first 16 bytes are equal.
int SortedNames::compareKeys(const Entry& a, const Entry& b) const
{
    const std::string_view rawA = raw(a);
    const std::string_view rawB = raw(b);
    const std::size_t lengthA = m_keyLengths[a.index];
    const std::size_t lengthB = m_keyLengths[b.index];
    // For an ASCII entry key byte i is the folded name byte i, so no stored key is needed.
    const auto keyByte = [this](const Entry& e, std::string_view name, std::size_t i) {
        if (e.keyBegin == kAsciiKey)
            return foldAscii(static_cast<unsigned char>(name[i]));
        return static_cast<unsigned char>(m_keys[e.keyBegin + i]);
    };
    const std::size_t common = std::min(lengthA, lengthB);
    // Bytes 0 to 15 are already equal through the heads; if one key is a prefix of the other, the
    // shorter sorts first.
    for (std::size_t i = 16; i < common; ++i) {
        const unsigned char x = keyByte(a, rawA, i);
        const unsigned char y = keyByte(b, rawB, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

std::vector<QByteArray> SortedNames::take()
{
    std::sort(m_entries.begin(), m_entries.end(), [this](const Entry& a, const Entry& b) {
        // Heads settle most comparisons without touching the names.
        if (a.head0 != b.head0)
            return a.head0 < b.head0;
        if (a.head1 != b.head1)
            return a.head1 < b.head1;
        if (const int c = compareKeys(a, b); c != 0)
            return c < 0;
        // Equal without regard to case: the code point order (the UTF-8 byte order) decides.
        return raw(a) < raw(b);
    });
    std::vector<QByteArray> sorted;
    sorted.reserve(m_entries.size());
    // Names move out in sorted order, leaving m_names holding moved-from arrays until cleared.
    for (const Entry& entry : m_entries)
        sorted.push_back(std::move(m_names[entry.index]));
    // Clearing lets the next add start indexes and key offsets from zero.
    m_names.clear();
    m_keyLengths.clear();
    m_keys.clear();
    m_entries.clear();
    return sorted;
}

} // namespace nametext

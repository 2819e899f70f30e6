// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/names/nametext.h"

#include "core/names/utf8.h"

#include <QChar>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace nametext {

namespace {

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
constexpr AsciiFold kAsciiFold;

unsigned char foldAscii(unsigned char c)
{
    return kAsciiFold.table[c];
}

// Appends the sort key of a raw name (see SortedNames).
void appendSortKey(std::string& out, std::string_view raw)
{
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
        if (utf8::isInvalid(c))
            out.push_back(static_cast<char>(c - utf8::kInvalidBase));
        else
            utf8::append(out, fold(c));
    }
}

// 8 key bytes as a big-endian integer.
std::uint64_t headOf(const unsigned char* bytes)
{
    return qFromBigEndian<std::uint64_t>(bytes);
}

// Eight ASCII bytes folded at once: 0x20 added to each byte from 'A' to 'Z'. No byte carries into
// the next, as every byte is below 0x80.
std::uint64_t foldAsciiWord(std::uint64_t bytes)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = kOnes * 0x80;
    const std::uint64_t fromA = (bytes + kOnes * (0x80 - 'A')) & kHighBits;
    const std::uint64_t pastZ = (bytes + kOnes * (0x80 - 'Z' - 1)) & kHighBits;
    return bytes | ((fromA & ~pastZ) >> 2);
}

// Sorts entries by their heads (head0, then head1), both unsigned. Few entries go to std::sort;
// more are sorted by their bytes from the last to the first (a stable radix sort, eight bits at a
// time), skipping every byte that is the same in all entries: the recordings of a folder share
// their first bytes and punctuation, so only the digits that differ cost a pass.
template <typename Entry>
void sortByHead(std::vector<Entry>& entries)
{
    constexpr std::size_t kFewEntries = 256;
    const std::size_t n = entries.size();
    if (n < kFewEntries) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.head0 != b.head0 ? a.head0 < b.head0 : a.head1 < b.head1;
        });
        return;
    }
    // Byte d of the 16, counted from the last (d = 0: the lowest byte of head1).
    const auto byteOf = [](const Entry& entry, int d) {
        const std::uint64_t word = d < 8 ? entry.head1 : entry.head0;
        return static_cast<unsigned char>(word >> (8 * (d % 8)));
    };
    std::uint64_t differ0 = 0;
    std::uint64_t differ1 = 0;
    for (const Entry& entry : entries) {
        differ0 |= entry.head0 ^ entries.front().head0;
        differ1 |= entry.head1 ^ entries.front().head1;
    }
    std::vector<Entry> buffer(n);
    Entry* from = entries.data();
    Entry* to = buffer.data();
    for (int d = 0; d < 16; ++d) {
        const std::uint64_t differ = d < 8 ? differ1 : differ0;
        if (((differ >> (8 * (d % 8))) & 0xFF) == 0)
            continue;
        std::array<std::size_t, 256> offsets{};
        for (std::size_t i = 0; i < n; ++i)
            ++offsets[byteOf(from[i], d)];
        std::size_t sum = 0;
        for (std::size_t& offset : offsets)
            sum += std::exchange(offset, sum);
        for (std::size_t i = 0; i < n; ++i)
            to[offsets[byteOf(from[i], d)]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries.data())
        entries.swap(buffer);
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

void SortedNames::add(std::string_view raw)
{
    Name name{m_bytes.size(), kAsciiKey, static_cast<std::uint32_t>(raw.size()),
              static_cast<std::uint32_t>(raw.size())};
    m_bytes.append(raw);
    unsigned char head[16] = {};
    Entry entry{0, 0, static_cast<std::uint32_t>(m_names.size())};
    if (utf8::isAscii(raw)) {
        std::memcpy(head, raw.data(), std::min<std::size_t>(raw.size(), 16));
        entry.head0 = foldAsciiWord(headOf(head));
        entry.head1 = foldAsciiWord(headOf(head + 8));
    } else {
        name.keyBegin = m_keys.size();
        appendSortKey(m_keys, raw);
        name.keyLength = static_cast<std::uint32_t>(m_keys.size() - name.keyBegin);
        std::memcpy(head, m_keys.data() + name.keyBegin, std::min<std::size_t>(name.keyLength, 16));
        entry.head0 = headOf(head);
        entry.head1 = headOf(head + 8);
    }
    m_entries.push_back(entry);
    m_names.push_back(name);
}

std::string_view SortedNames::raw(const Name& name) const
{
    return std::string_view(m_bytes.data() + name.rawBegin, name.rawLength);
}

// Compares whole sort keys; only reached when the first 16 bytes are equal.
int SortedNames::compareKeys(const Name& a, const Name& b) const
{
    const auto keyByte = [this](const Name& name, std::size_t i) {
        if (name.keyBegin == kAsciiKey)
            return foldAscii(static_cast<unsigned char>(m_bytes[name.rawBegin + i]));
        return static_cast<unsigned char>(m_keys[name.keyBegin + i]);
    };
    const std::size_t common = std::min(a.keyLength, b.keyLength);
    for (std::size_t i = 16; i < common; ++i) {
        const unsigned char x = keyByte(a, i);
        const unsigned char y = keyByte(b, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.keyLength == b.keyLength ? 0 : (a.keyLength < b.keyLength ? -1 : 1);
}

bool SortedNames::less(const Entry& a, const Entry& b) const
{
    if (a.head0 != b.head0)
        return a.head0 < b.head0;
    if (a.head1 != b.head1)
        return a.head1 < b.head1;
    const Name& nameA = m_names[a.index];
    const Name& nameB = m_names[b.index];
    if (const int c = compareKeys(nameA, nameB); c != 0)
        return c < 0;
    // Equal without regard to case: the code point order (the UTF-8 byte order) decides.
    return raw(nameA) < raw(nameB);
}

NameList SortedNames::take()
{
    sortByHead(m_entries);
    // Entries whose heads are equal (names alike in their first 16 bytes) are ordered by the
    // rest of their keys and then their bytes.
    for (auto run = m_entries.begin(); run != m_entries.end();) {
        const auto end = std::find_if(run + 1, m_entries.end(), [&](const Entry& entry) {
            return entry.head0 != run->head0 || entry.head1 != run->head1;
        });
        if (end - run > 1)
            std::sort(run, end, [this](const Entry& a, const Entry& b) { return less(a, b); });
        run = end;
    }
    NameList list;
    list.m_spans.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        const Name& name = m_names[entry.index];
        list.m_spans.push_back({name.rawBegin, name.rawLength});
    }
    list.m_bytes = std::move(m_bytes);
    m_bytes.clear();
    m_keys.clear();
    m_names.clear();
    m_entries.clear();
    return list;
}

} // namespace nametext

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nametext {
class SortedNames;
}

// Raw names in order, kept together in one buffer instead of one heap block per name: what a
// directory listing hands back (fsutil::listMatchingNames), so that listing 100,000 recordings
// costs a few allocations rather than 100,000. The names are bytes as the file system has them.
class NameList
{
public:
    std::size_t size() const { return m_spans.size(); }
    bool empty() const { return m_spans.empty(); }

    // The i-th name, valid while the list lives and is not changed.
    QByteArrayView operator[](std::size_t i) const
    {
        const Span& span = m_spans[i];
        return QByteArrayView(m_bytes.data() + span.begin, static_cast<qsizetype>(span.length));
    }
    // The i-th name as a byte array of its own.
    QByteArray name(std::size_t i) const { return (*this)[i].toByteArray(); }

    // Every name as a byte array of its own, in order.
    std::vector<QByteArray> toVector() const;

private:
    friend class nametext::SortedNames;

    struct Span
    {
        std::size_t begin;
        std::uint32_t length;
    };

    std::string m_bytes; // the names back to back, in any order
    std::vector<Span> m_spans;
};

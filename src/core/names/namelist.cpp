// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/names/namelist.h"

// Copies each name out of the shared buffer, keeping the list's order.
std::vector<QByteArray> NameList::toVector() const
{
    std::vector<QByteArray> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        out.push_back(name(i));
    return out;
}

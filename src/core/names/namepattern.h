// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string_view>
#include <vector>

// A file-list pattern: "*" any run of characters (also none), "?" exactly one character, every
// other character itself, compared without regard to case (Unicode simple case folding) and
// matched against the whole name. Several patterns may be joined by ";"; a name matches when it
// matches any of them.
class NamePattern
{
public:
    explicit NamePattern(const QString& pattern = QStringLiteral("*"));
    // One pattern only: ";" is an ordinary character here. For a name typed or taken from a list
    // (the existence test), where ";" is part of the name.
    static NamePattern single(const QString& pattern);

    const QString& text() const { return m_text; }

    bool matches(QStringView name) const;
    // The name as it is stored on disk (UTF-8 on Linux; invalid sequences never match a literal
    // character, but do match "?" and "*" as one character each).
    bool matchesRaw(std::string_view rawName) const;

    // One of the patterns joined by ";", compiled: its characters case-folded ("*" and "?" kept,
    // a run of "*" as one), cut into the runs between the stars.
    struct Alternative
    {
        struct Run
        {
            std::size_t begin;
            std::size_t end;
        };
        std::vector<char32_t> characters;
        std::vector<Run> runs; // one more than there are stars
    };

private:
    QString m_text;
    std::vector<Alternative> m_alternatives;
};

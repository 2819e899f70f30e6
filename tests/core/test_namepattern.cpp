// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/fsutil.h"
#include "core/names/namepattern.h"

#include "reference/naivematcher.h"
#include "support/randomseed.h"

#include <QRandomGenerator>
#include <QTest>

#include <iterator>
#include <string>
#include <string_view>

namespace {

// Wraps the bytes of a QByteArray as a std::string_view over the same storage, with no copy. The
// length comes from size(), so embedded NUL bytes and bytes that are not valid UTF-8 stay in the
// view. The view is valid only while the array lives; in grammar() the array is a temporary that
// lasts until the end of the full expression that uses the view.
std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

// Data-driven checks of NamePattern: the wildcard grammar, ';' alternatives, simple case folding,
// names given as raw bytes that may not be valid UTF-8, and a randomized comparison with a naive
// reference matcher.
class TestNamePattern : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void grammar_data();
    void grammar();
    void singleKeepsSemicolon();
    void rawNames_data();
    void rawNames();
    void equalsTheNaiveMatcher();
};

// Each row is a pattern, a name and whether the pattern matches the whole name. grammar() runs
// every row through both matches() on text and matchesRaw() on the UTF-8 bytes.
void TestNamePattern::grammar_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    // "*" and "?"
    QTest::newRow("star any run") << "*.hgd"
                                  << "260315-093012AR.hgd" << true;
    // "*" may take an empty run, so ".hgd" still matches "*.hgd".
    QTest::newRow("star empty run") << "*.hgd"
                                    << ".hgd" << true;
    QTest::newRow("star in the middle") << "a*b*c"
                                        << "aXXbYc" << true;
    QTest::newRow("star order matters") << "a*b*c"
                                        << "acb" << false;
    // The star has to take the first 'a' so that "ab" can match the rest. A matcher that settled
    // on the first 'a' it met and never tried again would answer no.
    QTest::newRow("star backtracks") << "*ab"
                                     << "aab" << true;
    QTest::newRow("stars only") << "**"
                                << "x" << true;
    QTest::newRow("star matches empty name") << "*"
                                             << "" << true;
    // The name holds no 'b', so no way of spreading the thirty a's over the five stars can
    // succeed. The answer must be false.
    QTest::newRow("many stars, no match") << "*a*a*a*a*a*b"
                                          << "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" << false;
    QTest::newRow("question one char") << "?.hgd"
                                       << "x.hgd" << true;
    QTest::newRow("question not zero chars") << "?.hgd"
                                             << ".hgd" << false;
    QTest::newRow("question not two chars") << "?.hgd"
                                            << "xy.hgd" << false;
    // '?' in the pattern is the wildcard. A '*' inside the name is an ordinary character that it
    // matches.
    QTest::newRow("question matches a star in the name") << "a?c"
                                                         << "a*c" << true;
    // Whole-name matching
    QTest::newRow("no prefix match") << "*.hgd"
                                     << "a.hgd.bak" << false;
    QTest::newRow("no suffix match") << "a.hgd"
                                     << "xa.hgd" << false;
    QTest::newRow("literal exact") << "a.hgd"
                                   << "a.hgd" << true;
    // An empty pattern matches only the empty name.
    QTest::newRow("empty pattern, empty name") << ""
                                               << "" << true;
    QTest::newRow("empty pattern") << ""
                                   << "a" << false;
    // Case
    QTest::newRow("case name upper") << "*.hgd"
                                     << "A.HGD" << true;
    QTest::newRow("case pattern upper") << "*.VXP"
                                        << "a.vxp" << true;
    QTest::newRow("case mixed literal") << "260315-*.hgd"
                                        << "260315-093012ar.HgD" << true;
    // Alternatives
    QTest::newRow("alternative first") << "*.vxp;*.VXP"
                                       << "a.vxp" << true;
    QTest::newRow("alternative second") << "b.txt;*.vxp"
                                        << "a.vxp" << true;
    QTest::newRow("alternative none") << "b.txt;*.vxp"
                                      << "c.txt" << false;
    // "a;b" splits into the patterns "a" and "b". Each one must match the whole name, so the name
    // "a;b" matches neither.
    QTest::newRow("alternative whole name each") << "a;b"
                                                 << "a;b" << false;
    // Unicode simple case folding
    QTest::newRow("latin-1 letters") << u"\u00C4BC"_qs << u"\u00E4bc"_qs << true;
    QTest::newRow("greek sigma") << u"\u03A3"_qs << u"\u03C3"_qs << true;
    // Final small sigma and capital sigma fold to the same letter, even though they are different
    // code points.
    QTest::newRow("greek final sigma") << u"\u03C2"_qs << u"\u03A3"_qs << true;
    QTest::newRow("kelvin sign folds to k") << "k.hgd" << u"\u212A.HGD"_qs << true;
    // These letters lie outside the BMP and are stored as surrogate pairs in a QString. Folding
    // must treat each pair as a single code point.
    QTest::newRow("deseret (outside the BMP)") << u"\U00010400"_qs << u"\U00010428"_qs << true;
    QTest::newRow("capital sharp s") << u"\u1E9E"_qs << u"\u00DF"_qs << true;
    // Simple folding never turns one code point into two, so sharp s can never equal "ss".
    QTest::newRow("sharp s is not ss (simple folding)") << "ss" << u"\u00DF"_qs << false;
    QTest::newRow("dotted capital I unchanged") << "i" << u"\u0130"_qs << false;
    // '?' consumes one whole code point. Here that is a surrogate pair in the QString and four
    // bytes in UTF-8.
    QTest::newRow("question is one code point") << "?.hgd" << u"\U0001F600.hgd"_qs << true;
    QTest::newRow("chinese literal") << u"\u9304\u5F71*"_qs << u"\u9304\u5F71 1.hgd"_qs << true;
}

// Compiles the pattern once. text() must return the pattern unchanged, and both matchers must give
// the row's answer.
void TestNamePattern::grammar()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, expected);
    const NamePattern compiled(pattern);
    QCOMPARE(compiled.text(), pattern);
    QCOMPARE(compiled.matches(name), expected);
    // The same name as stored on disk must give the same answer.
    QCOMPARE(compiled.matchesRaw(view(name.toUtf8())), expected);
}

// NamePattern::single() keeps the whole text as one pattern, with ';' as an ordinary character.
// The constructor instead splits "semi;colon.*" into "semi" and "colon.*", so only the constructed
// pattern matches the name "semi".
void TestNamePattern::singleKeepsSemicolon()
{
    const NamePattern single = NamePattern::single(QStringLiteral("semi;colon.*"));
    QVERIFY(single.matches(u"Semi;Colon.vxp"));
    QVERIFY(!single.matches(u"semi"));
    QVERIFY(NamePattern(QStringLiteral("semi;colon.*")).matches(u"semi"));
}

// Names given as raw bytes. Each byte that is not part of valid UTF-8 counts as one character for
// '?' and '*'. Such a byte never equals a literal in the pattern, not even U+00FF or U+FFFD.
void TestNamePattern::rawNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("expected");

    QTest::newRow("invalid byte and star") << "*.hgd" << QByteArray("a\xff.hgd") << true;
    QTest::newRow("invalid byte is one char") << "a?.hgd" << QByteArray("a\xff.hgd") << true;
    QTest::newRow("invalid byte never a literal")
        << u"a\u00FF.hgd"_qs << QByteArray("a\xff.hgd") << false;
    QTest::newRow("invalid byte not replacement char")
        << u"a\uFFFD.hgd"_qs << QByteArray("a\xff.hgd") << false;
    QTest::newRow("truncated sequence is two chars")
        << "a??.hgd" << QByteArray("a\xe4\xb8.hgd") << true;
    QTest::newRow("truncated sequence not one char")
        << "a?.hgd" << QByteArray("a\xe4\xb8.hgd") << false;
    // An overlong form must not be read as the character it would spell, so the literal '/' does
    // not match it.
    QTest::newRow("overlong form is invalid") << "a/.hgd" << QByteArray("a\xc0\xaf.hgd") << false;
    // An encoded surrogate is invalid, so its three bytes are three separate characters.
    QTest::newRow("encoded surrogate is invalid")
        << "a???.hgd" << QByteArray("a\xed\xa0\x80.hgd") << true;
    // A valid two-byte sequence is decoded and folded like any other letter, so it matches the
    // pattern's other-case letter.
    QTest::newRow("valid multibyte upper") << u"\u00E4*"_qs << QByteArray("\xc3\x84.HGD") << true;
    // A lone byte is never read as Latin-1, so it does not equal the pattern's letter.
    QTest::newRow("latin-1 byte is not a letter") << u"\u00E4"_qs << QByteArray("\xe4") << false;
}

// matchesRaw() gets the raw bytes, not a decoded QString.
void TestNamePattern::rawNames()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArray, raw);
    QFETCH(bool, expected);
    QCOMPARE(NamePattern(pattern).matchesRaw(view(raw)), expected);
}

// Random patterns against random names, each made of a few pieces so that matches are frequent:
// NamePattern (both of its matchers, ";" as a separator and as a character) gives what the naive
// matcher gives. The pieces pair up across folding (Kelvin sign and k, long s and s, Deseret
// capital and small letter), and bytes that are not valid UTF-8 stand in patterns as the kept
// bytes of a path (fsutil::pathFromNative).
void TestNamePattern::equalsTheNaiveMatcher()
{
    // clang-format off
    const char* const namePieces[] = {
        "a", "A", "b", "k", "K", "\xE2\x84\xAA", "s", "S", "\xC5\xBF", "\xC3\x84", "\xC3\xA4",
        "\xE9\x8C\x84", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8",
        "\xFF", "\x80", "\xE4\xB8", "\xC0\xAF", "\xED\xA0\x80",
        ".", "*", "?", ";", "-", "1",
    };
    // "*" appears three times and "?" twice, so wildcards come up often. The pathFromNative pieces
    // put invalid bytes into patterns in the same form that a path keeps them.
    const QString patternPieces[] = {
        "a", "A", "b", "k", "K", u"\u212A"_qs, "s", u"\u017F"_qs, u"\u00C4"_qs, u"\u00E4"_qs,
        u"\u9304"_qs, u"\U00010400"_qs, u"\U00010428"_qs,
        fsutil::pathFromNative("\xFF"), fsutil::pathFromNative("\xE4\xB8"),
        QString(QChar(0xD800)), // a lone surrogate that is no kept byte: equals nothing
        "*", "*", "*", "?", "?", ";", ".", "-", "1",
    };
    // clang-format on
    const quint32 seed = testSeed(4242);
    // The generator is seeded, so a run can be repeated; seedNote(seed) puts the seed into every
    // failure message.
    QRandomGenerator random(seed);
    for (int round = 0; round < 100000; ++round) {
        QString pattern;
        // Between zero and eight pieces, so the empty pattern is among the cases tried.
        for (int i = random.bounded(0, 9); i > 0; --i)
            pattern += patternPieces[random.bounded(int(std::size(patternPieces)))];
        std::string name;
        // Between zero and twelve pieces. Pieces can combine across their joins: "\xE4\xB8"
        // followed by "\x80" gives a complete three-byte sequence, so the name is one character
        // there, not three.
        for (int i = random.bounded(0, 13); i > 0; --i)
            name += namePieces[random.bounded(int(std::size(namePieces)))];

        // The third argument asks the reference matcher for the single-pattern reading, in which
        // ';' is an ordinary character. That answer is compared with NamePattern::single().
        const bool expected = naivematcher::matches(pattern, name);
        const bool expectedSingle = naivematcher::matches(pattern, name, true);
        const NamePattern compiled(pattern);
        const NamePattern single = NamePattern::single(pattern);
        // All four combinations must agree with the reference. The text matcher gets the name
        // through pathFromNative, which keeps the invalid bytes.
        const bool agrees = compiled.matchesRaw(name) == expected &&
                            compiled.matches(fsutil::pathFromNative(name)) == expected &&
                            single.matchesRaw(name) == expectedSingle &&
                            single.matches(fsutil::pathFromNative(name)) == expectedSingle;
        // The name is percent-encoded in the message because its raw bytes may not be printable.
        QVERIFY2(agrees,
                 qPrintable(QStringLiteral("%1: pattern \"%2\", name \"%3\": the naive "
                                           "matcher says %4 (one pattern: %5)")
                                .arg(seedNote(seed), pattern,
                                     QString::fromLatin1(
                                         QByteArray::fromStdString(name).toPercentEncoding()))
                                .arg(QLatin1String(expected ? "yes" : "no"),
                                     QLatin1String(expectedSingle ? "yes" : "no"))));
    }
}

// No QApplication is created, because nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestNamePattern)
#include "test_namepattern.moc"

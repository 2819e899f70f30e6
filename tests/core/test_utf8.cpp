// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/names/utf8.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

using CodePoints = std::vector<char32_t>;
// Registers the vector type with Qt's meta-type system, which QTest::addColumn and QFETCH need to
// carry the expected code points in a data row.
Q_DECLARE_METATYPE(CodePoints)

namespace {

// The code point that utf8::decode gives for an invalid byte: kInvalidBase plus the byte's value.
// Each of the 256 byte values therefore gets its own code point, and the rows can say which byte
// failed, not only that one did.
constexpr char32_t bad(unsigned char byte)
{
    return utf8::kInvalidBase + byte;
}

} // namespace

// The one UTF-8 rule of the program: which bytes are valid, and what each decodes to.
class TestUtf8 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind of sequence: valid ones at the edges of each length, and each way of being
    // invalid. An invalid byte decodes on its own, and decoding goes on at the next byte.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<CodePoints>("decoded");
        QTest::newRow("empty") << QByteArray() << true << CodePoints{};
        QTest::newRow("ASCII") << QByteArray("a.hgd") << true
                               << CodePoints{'a', '.', 'h', 'g', 'd'};
        // The é (C3 A9) begins at the tenth byte. A check that stopped after eight bytes would
        // call this text ASCII, and the isAscii comparison at the end of decode() would catch
        // that.
        QTest::newRow("long, not ASCII past the first eight bytes")
            << QByteArray("260315-09\xc3\xa9.hgd") << true
            << CodePoints{'2', '6', '0', '3', '1', '5', '-', '0', '9', 0xE9, '.', 'h', 'g', 'd'};
        // C2 80 is the smallest two-byte form, U+0080. The lead bytes C0 and C1 can only give
        // overlong forms, as the next rows show.
        QTest::newRow("two bytes, lowest") << QByteArray("\xc2\x80") << true << CodePoints{0x80};
        QTest::newRow("three bytes, CJK")
            << QByteArray("\xe9\x8c\x84") << true << CodePoints{0x9304};
        // U+D7FF and U+E000 lie just outside the surrogate range U+D800..U+DFFF, which "a
        // surrogate" below must reject.
        QTest::newRow("three bytes, below the surrogates")
            << QByteArray("\xed\x9f\xbf") << true << CodePoints{0xD7FF};
        QTest::newRow("three bytes, above the surrogates")
            << QByteArray("\xee\x80\x80") << true << CodePoints{0xE000};
        QTest::newRow("four bytes, lowest")
            << QByteArray("\xf0\x90\x80\x80") << true << CodePoints{0x10000};
        QTest::newRow("four bytes, highest")
            << QByteArray("\xf4\x8f\xbf\xbf") << true << CodePoints{0x10FFFF};
        // C0 AF would give 0x2F in two bytes. The sequence is rejected as a whole, and every byte
        // of it, lead and continuations alike, decodes as its own bad() value.
        QTest::newRow("overlong two bytes")
            << QByteArray("\xc0\xaf") << false << CodePoints{bad(0xc0), bad(0xaf)};
        QTest::newRow("overlong three bytes")
            << QByteArray("\xe0\x80\xaf") << false << CodePoints{bad(0xe0), bad(0x80), bad(0xaf)};
        // F0 8F BF BF would be U+FFFF, which fits in three bytes, so the four-byte form is
        // overlong.
        QTest::newRow("overlong four bytes")
            << QByteArray("\xf0\x8f\xbf\xbf") << false
            << CodePoints{bad(0xf0), bad(0x8f), bad(0xbf), bad(0xbf)};
        QTest::newRow("a surrogate")
            << QByteArray("\xed\xa0\x80") << false << CodePoints{bad(0xed), bad(0xa0), bad(0x80)};
        // F4 90 80 80 would be U+110000, one past the last Unicode code point.
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false
                                        << CodePoints{bad(0xf4), bad(0x90), bad(0x80), bad(0x80)};
        QTest::newRow("no lead byte")
            << QByteArray("\xf8\x88\x80\x80\x80") << false
            << CodePoints{bad(0xf8), bad(0x88), bad(0x80), bad(0x80), bad(0x80)};
        QTest::newRow("lone continuation byte")
            << QByteArray("a\x80z") << false << CodePoints{'a', bad(0x80), 'z'};
        QTest::newRow("cut short at the end")
            << QByteArray("a\xe9\x8c") << false << CodePoints{'a', bad(0xe9), bad(0x8c)};
        QTest::newRow("cut short by ASCII")
            << QByteArray("\xe9\x8cz") << false << CodePoints{bad(0xe9), bad(0x8c), 'z'};
        QTest::newRow("Latin-1") << QByteArray("caf\xe9") << false
                                 << CodePoints{'c', 'a', 'f', bad(0xe9)};
        // 0x76 is ASCII, so after the three bad bytes it decodes as 'v': decoding starts again at
        // the byte after each invalid one.
        QTest::newRow("Big5") << QByteArray("\xbf\xfd\xbc\x76") << false
                              << CodePoints{bad(0xbf), bad(0xfd), bad(0xbc), 'v'};
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(CodePoints, decoded);
        // The explicit length keeps every byte of the QByteArray, including any zero byte, in the
        // view.
        const std::string_view s(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        QCOMPARE(utf8::isValid(s), valid);
        CodePoints got;
        std::size_t pos = 0;
        // The loop ends only because each decode call moves pos forward past what it read. A call
        // that left pos in place would loop forever.
        while (pos < s.size())
            got.push_back(utf8::decode(s, pos));
        QCOMPARE(got, decoded);
        // Qt reads a valid text the same way, and shows each invalid byte as one U+FFFD.
        const QList<uint> qt = QString::fromUtf8(bytes).toUcs4();
        QCOMPARE(qt.size(), qsizetype(decoded.size()));
        for (std::size_t i = 0; i < decoded.size(); ++i)
            QCOMPARE(qt[qsizetype(i)], utf8::isInvalid(decoded[i]) ? 0xFFFDu : uint(decoded[i]));
        // The valid characters encode back to their bytes.
        if (valid) {
            // Only for valid rows: bad() values are not characters, so encoding them back is not
            // expected to give the input bytes.
            std::string encoded;
            for (const char32_t c : decoded)
                utf8::append(encoded, c);
            QCOMPARE(QByteArray::fromStdString(encoded), bytes);
        }
        // The reference answer: a text is ASCII when every byte is below 0x80, so an empty text
        // counts as ASCII.
        const bool ascii = std::all_of(s.begin(), s.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        QCOMPARE(utf8::isAscii(s), ascii);
    }
};

// Appless: no QApplication is made, since the tests create no widgets.
QTEST_APPLESS_MAIN(TestUtf8)
#include "test_utf8.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recorder/parafile.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Values = QList<QVariant>; // expected entries 0 to 34

// What every entry holds before a read, so that kept entries can be told from overwritten ones.
QVariant oldValue()
{
    // The sentinel string "old". plainValuesUpTo() and the readFile tests compare entries against
    // it to see which ones a read left alone.
    return QStringLiteral("old");
}

ParaData oldData()
{
    ParaData data;
    data.fill(oldValue());
    return data;
}

// Field texts a1 .. a35, with replacements at chosen indexes.
QByteArrayList plainFields(const QMap<int, QByteArray>& replace = {})
{
    // replace.value(i, default) takes the replacement only where the map has the key i. Field i
    // holds "a(i+1)", so index 21, the 22nd field, is "a22".
    QByteArrayList fields;
    for (int i = 0; i < parafile::kFieldCount; ++i)
        fields << replace.value(i, "a" + QByteArray::number(i + 1));
    return fields;
}

// The entries that plainFields() reads into, with replacements at chosen indexes.
Values plainValues(const QMap<int, QVariant>& replace = {})
{
    // The entries are built the same way as the fields in plainFields(), so text "a5" lands in
    // entry 4.
    Values values;
    for (int i = 0; i < parafile::kFieldCount; ++i)
        values << replace.value(i, QStringLiteral("a%1").arg(i + 1));
    return values;
}

// Entries 0 .. count-1 from plainValues(), the others still old.
Values plainValuesUpTo(int count)
{
    // For example, count 34 keeps "a1" to "a34" and sets entry 34 back to "old". Count 0 gives all
    // old entries.
    Values values = plainValues();
    for (int i = count; i < parafile::kFieldCount; ++i)
        values[i] = oldValue();
    return values;
}

// Copies the entries into a QList, so that whole-data comparisons can use == and a failure can be
// checked in one QVERIFY.
Values dataValues(const ParaData& data)
{
    return Values(data.begin(), data.end());
}

// A line end follows every field, the last one included. For example, {"a", "b"} gives
// "a\r\nb\r\n". Rows that need the last field without one use join() directly.
QByteArray lines(const QByteArrayList& fields, const QByteArray& lineEnd = "\r\n")
{
    return fields.join(lineEnd) + lineEnd;
}

// Q_ASSERT catches a text that is not in the table. Without asserts, QMap::value would return an
// empty array.
QByteArray big5(const QString& text)
{
    // 錄影 = BF FD BC 76; 許功蓋 = B3 5C A5 5C BB 5C (second bytes are backslashes).
    static const QMap<QString, QByteArray> table = {
        {QStringLiteral("D:\\錄影"), QByteArray("D:\\\xBF\xFD\xBC\x76")},
        {QStringLiteral("D:\\錄影\\許功蓋"),
         QByteArray("D:\\\xBF\xFD\xBC\x76\\\xB3\x5C\xA5\x5C\xBB\x5C")},
        {QStringLiteral("錄影"), QByteArray("\xBF\xFD\xBC\x76")},
    };
    Q_ASSERT(table.contains(text));
    return table.value(text);
}

// A Unix socket file at `path` (it stays until the folder goes); empty when none could be made.
QString createSocket(const QString& path)
{
    // encodeName gives the path's bytes. The comparison below keeps room for the terminating NUL,
    // so a name exactly as long as sun_path is refused. The zero-initialised address provides that
    // NUL.
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return {};
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    // bind() creates the socket file on disk; closing the descriptor afterwards does not remove
    // it.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd); // the socket file stays behind
    return bound ? path : QString();
}

// The reader takes the bytes of a path; the paths made here are valid UTF-8.
bool readParameterFile(const QString& path, ParaData& out)
{
    // Reduces the ReadResult to ok(). readFileSaysWhy() checks the other parts of the result.
    return parafile::readFile(QFile::encodeName(path), out).ok();
}

// ru_maxrss is the peak resident set size, in kilobytes on Linux. It only ever grows, so the
// difference between two calls bounds what was held in between.
long maxResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

// Tests parafile: splitting a parameter file into 35 fields, turning fields into numbers or text,
// choosing between UTF-8 and Big5, handing on the recording folder's bytes, reading by path with a
// reason for any refusal, and reading very large files.
class TestParaFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Layout of fields over lines, quoting, delimiters, blanks and where the input ends.
    void readsFields_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Values>("expected");

        // The 22nd field (entry 21) must read as "D:\Record" whether it is quoted or not, and
        // whether commas or line ends separate the fields.
        const QString record = QStringLiteral("D:\\Record");
        const Values withRecord = plainValues({{21, record}});

        QTest::newRow("one per line, 22nd quoted")
            << lines(plainFields({{21, "\"D:\\Record\""}})) << true << withRecord;
        QTest::newRow("one per line, 22nd unquoted")
            << lines(plainFields({{21, "D:\\Record"}})) << true << withRecord;
        // All 35 fields on one line, separated by commas.
        QTest::newRow("all on one line") << plainFields({{21, "\"D:\\Record\""}}).join(',') + "\r\n"
                                         << true << withRecord;
        // Replacing the commas around a10 with line ends mixes both kinds of delimiter in one
        // file.
        QTest::newRow("mixture of commas and lines")
            << plainFields({{21, "D:\\Record"}}).join(',').replace(",a10,", "\r\na10\r\n") << true
            << withRecord;

        QTest::newRow("quoted comma belongs to the value")
            << lines(plainFields({{21, "\"D:\\rec,old\""}})) << true
            << plainValues({{21, QStringLiteral("D:\\rec,old")}});
        // The unquoted comma splits "D:\rec,old" into two fields. Every later field moves one
        // entry on: entry i gets text "a(i)" instead of "a(i+1)". The last text, "a35", falls
        // beyond the 35th field and is not read.
        Values shifted =
            plainValues({{21, QStringLiteral("D:\\rec")}, {22, QStringLiteral("old")}});
        for (int i = 23; i < parafile::kFieldCount; ++i)
            shifted[i] = QStringLiteral("a%1").arg(i); // a23 .. a34 move one place on
        QTest::newRow("unquoted comma ends the field")
            << lines(plainFields({{21, "D:\\rec,old"}})) << true << shifted;

        const QByteArrayList first34 = plainFields().mid(0, 34);
        // Too few fields make the read fail. The entries read so far are still stored, and the
        // rest stay old.
        QTest::newRow("34 fields") << lines(first34) << false << plainValuesUpTo(34);
        QTest::newRow("34 fields without line end")
            << first34.join(',') << false << plainValuesUpTo(34);
        QTest::newRow("34 fields and a comma")
            << first34.join(',') + ',' << false << plainValuesUpTo(34);
        // Blanks after the last line end do not make a 35th field.
        QTest::newRow("34 fields and blanks")
            << lines(first34) + "  \t" << false << plainValuesUpTo(34);
        QTest::newRow("empty file") << QByteArray() << false << plainValuesUpTo(0);
        // A BOM alone holds no field.
        QTest::newRow("only a BOM") << QByteArray("\xEF\xBB\xBF") << false << plainValuesUpTo(0);
        QTest::newRow("3 fields") << QByteArray("a1\r\na2,a3\r\n") << false << plainValuesUpTo(3);

        // Once 35 fields are read, nothing after them is looked at: an unclosed quote, invalid
        // bytes, a NUL and 300 commas. The length 20 keeps the embedded NUL in the array.
        QTest::newRow("35 fields then garbage")
            << lines(plainFields()) + QByteArray("\"unclosed\r\n\xFF\xFE\x00\x01,,,\r\n", 20) +
                   QByteArray(300, ',')
            << true << plainValues();
        // The 35th field may end at the end of the input with no line end after it.
        QTest::newRow("35th field ends at the end of the file")
            << plainFields().join("\r\n") << true << plainValues();
        QTest::newRow("35th quoted field ends at the end of the file")
            << plainFields({{34, "\"last one\""}}).join("\r\n") << true
            << plainValues({{34, QStringLiteral("last one")}});
        QTest::newRow("35th field unclosed quote")
            << lines(plainFields({{34, "\"last"}})) << false << plainValuesUpTo(34);
        // The quote that opens field 3 is never closed, so it takes the rest of the file. Only
        // entries 0 and 1 are read, and entry 2 stays old.
        QTest::newRow("unclosed quote swallows the rest")
            << lines(plainFields({{2, "\"a3"}})) << false << plainValuesUpTo(2);
        // Junk after the closing quote of the 35th field, and an unclosed quote after that, do not
        // matter.
        QTest::newRow("garbage right after the 35th field")
            << plainFields({{34, "\"a35\"junk"}}).join(',') + "\"\xFF" << true << plainValues();

        QTest::newRow("LF line ends") << lines(plainFields(), "\n") << true << plainValues();
        QTest::newRow("CR line ends") << lines(plainFields(), "\r") << true << plainValues();
        QTest::newRow("mixed line ends")
            << plainFields().join('\n').replace("a5\n", "a5\r\n").replace("a9\n", "a9\r") << true
            << plainValues();
        // "\n\r" counts as two line ends, so an empty field follows a1. Entry 1 becomes a null
        // QVariant, every later field moves one place on, and "a35" drops off the end.
        Values lfCr = plainValues();
        lfCr.insert(1, QVariant());
        lfCr.removeLast();
        QTest::newRow("LF CR is two line ends")
            << lines(plainFields(), "\n").replace("a1\n", "a1\n\r") << true << lfCr;

        // An empty field reads as a null QVariant, not as an empty QString. readsFields() checks
        // the type, so the two cannot be mistaken for each other.
        Values empties = plainValues({{1, QVariant()}, {2, QVariant()}});
        QTest::newRow("empty line") << lines(plainFields({{1, ""}, {2, ""}})) << true << empties;
        QTest::newRow("two commas in a row")
            << plainFields({{1, ""}, {2, ""}}).join(',') << true << empties;
        // A comma directly followed by a line end gives one empty field, not two. The remaining
        // fields, from a3 on, stay in their own entries.
        QTest::newRow("comma at the end of a line")
            << "a1,\r\n" + lines(plainFields().mid(2)) << true << plainValues({{1, QVariant()}});
        QTest::newRow("blank-only field is empty")
            << lines(plainFields({{1, "  \t "}})) << true << plainValues({{1, QVariant()}});

        // Spaces and tabs around an unquoted field are dropped; the blank inside "My Record" is
        // kept.
        QTest::newRow("blanks before and after fields")
            << plainFields({{3, " \t a4 \t"}, {21, "  D:\\My Record  "}}).join(",") << true
            << plainValues({{21, QStringLiteral("D:\\My Record")}});
        QTest::newRow("blanks inside quotes kept")
            << lines(plainFields({{21, "  \" D:\\Record \"  "}})) << true
            << plainValues({{21, QStringLiteral(" D:\\Record ")}});
        // After the closing quote, everything up to the next delimiter is ignored.
        QTest::newRow("text after the closing quote ignored")
            << lines(plainFields({{21, "\"D:\\Record\"\\old  x"}})) << true << withRecord;
        // A quoted field may hold a line end, which is kept as part of its text.
        QTest::newRow("quoted field spans lines")
            << lines(plainFields({{21, "\"D:\\a\r\nb\""}})) << true
            << plainValues({{21, QStringLiteral("D:\\a\r\nb")}});
        // A quote that does not open a field is an ordinary character.
        QTest::newRow("quote inside an unquoted field kept")
            << lines(plainFields({{21, "D:\\say \"hi\""}})) << true
            << plainValues({{21, QStringLiteral("D:\\say \"hi\"")}});
        // Empty quotes give an empty QString. An empty unquoted field gives a null QVariant
        // instead.
        QTest::newRow("empty quotes give empty text")
            << lines(plainFields({{21, "\"\""}})) << true << plainValues({{21, QString("")}});
        QTest::newRow("NUL bytes are text")
            << lines(plainFields({{21, QByteArray("a\0b", 3)}})) << true
            << plainValues({{21, QString::fromUtf16(u"a\0b", 3)}});
        // Read as one field of Big5 text: the bytes that are not Big5 become U+FFFD.
        Values garbage = plainValuesUpTo(0);
        // The nine bytes hold no delimiter, so they form a single unfinished field. The read
        // fails, but entry 0 is still set.
        garbage[0] = QString::fromUtf16(u"\0\1\2\uFFFD\uFFFD\u0080\uFFFD\u001A\u007F", 9);
        QTest::newRow("binary garbage")
            << QByteArray("\x00\x01\x02\xFF\xFE\x80\x81\x1A\x7F", 9) << false << garbage;
    }
    // Each entry must match in both value and typeId. Without the type check, a number and its
    // text, or a null entry and an empty text, could compare equal.
    void readsFields()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(Values, expected);
        // Catches a row whose expected list has the wrong length.
        QCOMPARE(expected.size(), parafile::kFieldCount);

        ParaData data = oldData();
        QCOMPARE(parafile::readFields(content, data), ok);
        for (int i = 0; i < parafile::kFieldCount; ++i) {
            const QVariant& got = data[static_cast<size_t>(i)];
            QVERIFY2(
                got == expected[i] && got.typeId() == expected[i].typeId(),
                qPrintable(QStringLiteral("entry %1: got %2 (%3), expected %4 (%5)")
                               .arg(i)
                               .arg(parafile::fieldText(got), QString::fromLatin1(got.typeName()),
                                    parafile::fieldText(expected[i]),
                                    QString::fromLatin1(expected[i].typeName()))));
        }
    }

    // Which unquoted fields become numbers; whatever is chosen, the text always comes back.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QVariant>("expected");
        const auto text = [](const char* s) { return QVariant(QString::fromLatin1(s)); };

        // A field becomes a double only when fieldText() would write exactly the same text back.
        // numbers() checks that round trip.
        QTest::newRow("integer") << QByteArray("12") << QVariant(12.0);
        QTest::newRow("zero") << QByteArray("0") << QVariant(0.0);
        QTest::newRow("negative") << QByteArray("-3") << QVariant(-3.0);
        QTest::newRow("decimal") << QByteArray("1.5") << QVariant(1.5);
        QTest::newRow("small decimal") << QByteArray("0.000001") << QVariant(0.000001);
        QTest::newRow("year-like folder") << QByteArray("2024") << QVariant(2024.0);
        QTest::newRow("trailing blanks dropped") << QByteArray("42  ") << QVariant(42.0);
        // 1e20 is written back without an exponent as this same text, so it reads as a number.
        QTest::newRow("big integer") << QByteArray("100000000000000000000") << QVariant(1e20);

        // Each of these would not come back unchanged from fieldText(). Leading zeros, a plus
        // sign, a trailing zero, "-0" (written back as "0"), an exponent, a missing integer part
        // or missing fraction digits all stay text.
        QTest::newRow("leading zeros") << QByteArray("007") << text("007");
        QTest::newRow("plus sign") << QByteArray("+3") << text("+3");
        QTest::newRow("trailing zero") << QByteArray("1.50") << text("1.50");
        QTest::newRow("minus zero") << QByteArray("-0") << text("-0");
        QTest::newRow("exponent") << QByteArray("1e5") << text("1e5");
        QTest::newRow("no integer part") << QByteArray(".5") << text(".5");
        QTest::newRow("no fraction digits") << QByteArray("1.") << text("1.");
        QTest::newRow("hex") << QByteArray("0x10") << text("0x10");
        QTest::newRow("infinity") << QByteArray("inf") << text("inf");
        QTest::newRow("nan") << QByteArray("nan") << text("nan");
        QTest::newRow("minus alone") << QByteArray("-") << text("-");
        QTest::newRow("inner blank") << QByteArray("12 34") << text("12 34");
        // This integer has no exact double; the nearest double prints as a different integer, so
        // the field stays text.
        QTest::newRow("beyond double precision")
            << QByteArray("9007199254740993") << text("9007199254740993");
        // This value is beyond the range of a double, so it stays text.
        QTest::newRow("too large") << QByteArray("1" + QByteArray(400, '0'))
                                   << text(QByteArray("1" + QByteArray(400, '0')));
        // Full-width digits are not ASCII digits and stay text.
        QTest::newRow("full-width digits")
            << QByteArray("\xEF\xBC\x91\xEF\xBC\x92") << QVariant(QStringLiteral("１２"));
        QTest::newRow("boolean literal") << QByteArray("#TRUE#") << text("#TRUE#");
        // A quoted field is always text, even when it holds digits; the quotes are removed.
        QTest::newRow("quoted number is text") << QByteArray("\"12\"") << text("12");
    }
    // The field under test goes into the 22nd position among plain fields. For unquoted fields,
    // the entry's text must equal the trimmed input. Quoted fields are skipped there because their
    // quotes are removed.
    void numbers()
    {
        QFETCH(QByteArray, field);
        QFETCH(QVariant, expected);

        ParaData data = oldData();
        QVERIFY(parafile::readFields(lines(plainFields({{21, field}})), data));
        QCOMPARE(data[21].typeId(), expected.typeId());
        QCOMPARE(data[21], expected);
        if (!field.startsWith('"'))
            QCOMPARE(parafile::fieldText(data[21]), QString::fromUtf8(field).trimmed());
    }

    void textOfEntries_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // A null entry and an empty text both give "".
        QTest::newRow("empty") << QVariant() << "";
        QTest::newRow("empty text") << QVariant(QString("")) << "";
        QTest::newRow("text") << QVariant(QStringLiteral("D:\\錄影")) << "D:\\錄影";
        QTest::newRow("integer") << QVariant(12.0) << "12";
        QTest::newRow("decimal") << QVariant(1.5) << "1.5";
        QTest::newRow("negative decimal") << QVariant(-0.25) << "-0.25";
        QTest::newRow("shortest") << QVariant(0.1) << "0.1";
        // Doubles are written with the shortest digits that read back as the same value.
        QTest::newRow("third") << QVariant(1.0 / 3) << "0.3333333333333333";
        // Minus zero is written as "0", which is why the field "-0" stays text.
        QTest::newRow("minus zero") << QVariant(-0.0) << "0";
        // The exponent form begins between 1e20 and 1e21 for large values, and between 1e-6 and
        // 1.5e-7 for small ones, with at least two exponent digits.
        QTest::newRow("large without exponent") << QVariant(1e20) << "100000000000000000000";
        QTest::newRow("small without exponent") << QVariant(1e-6) << "0.000001";
        QTest::newRow("huge with exponent") << QVariant(1e21) << "1e+21";
        QTest::newRow("tiny with exponent") << QVariant(1.5e-7) << "1.5e-07";
        QTest::newRow("int") << QVariant(5) << "5";
    }
    void textOfEntries()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(parafile::fieldText(value), text);
    }

    // UTF-8 or Big5, decided on the values read and on nothing after them.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("folder"); // entry 21
        QTest::addColumn<QString>("first");  // entry 0

        const QString chinese = QStringLiteral("D:\\錄影");
        const QByteArray utf8 = chinese.toUtf8();
        // The 22nd field holds a Chinese path. The first field shows that the other fields are
        // decoded the same way.
        QTest::newRow("UTF-8") << lines(plainFields({{21, utf8}})) << chinese << "a1";
        QTest::newRow("UTF-8 quoted")
            << lines(plainFields({{21, '"' + utf8 + '"'}})) << chinese << "a1";
        QTest::newRow("UTF-8 with BOM")
            << "\xEF\xBB\xBF" + lines(plainFields({{21, utf8}})) << chinese << "a1";
        // The BOM is skipped before the first field is parsed, so the quote that follows still
        // opens field 1.
        QTest::newRow("UTF-8 with BOM, first quoted")
            << "\xEF\xBB\xBF" + lines(plainFields({{0, "\"q\""}, {21, utf8}})) << chinese << "q";
        QTest::newRow("Big5") << lines(plainFields({{21, big5(chinese)}})) << chinese << "a1";
        QTest::newRow("Big5 quoted")
            << lines(plainFields({{21, '"' + big5(chinese) + '"'}})) << chinese << "a1";
        const QString backslashes = QStringLiteral("D:\\錄影\\許功蓋");
        // Decoding must take each second byte together with its lead byte, so the text comes back
        // with the original backslashes and no extra ones.
        QTest::newRow("Big5 second bytes that are backslashes")
            << lines(plainFields({{21, big5(backslashes)}})) << backslashes << "a1";
        // Big5 in field 0 makes the whole file Big5. The ASCII folder reads the same either way.
        QTest::newRow("Big5 in another field decides for all")
            << lines(plainFields({{0, big5(QStringLiteral("錄影"))}, {21, "D:\\Record"}}))
            << "D:\\Record"
            << "錄影";
        // Bytes after the 35th field take no part in choosing the encoding.
        QTest::newRow("Big5 after the 35th field does not matter")
            << lines(plainFields({{21, utf8}})) + big5(chinese) + "\xFF\r\n"
            << chinese << "a1";
        // Bytes after a closing quote are ignored for the choice of encoding too.
        QTest::newRow("Big5 after the closing quote does not matter")
            << lines(plainFields({{21, '"' + utf8 + '"' + big5(chinese)}})) << chinese << "a1";
        // Field 0 is valid in neither encoding. The folder still decodes as Big5, and the bad byte
        // becomes U+FFFD.
        QTest::newRow("neither UTF-8 nor Big5")
            << lines(plainFields({{0, "x\xFF"}, {21, big5(chinese)}})) << chinese << "x\uFFFD";
        // A lead byte cut off by the delimiter becomes U+FFFD. The rest of the file is still
        // decoded as Big5.
        QTest::newRow("Big5 first byte cut off by a delimiter")
            << lines(plainFields({{0, "x\xA4"}, {21, big5(chinese)}})) << chinese << "x\uFFFD";
    }
    void encodings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, folder);
        QFETCH(QString, first);
        ParaData data = oldData();
        QVERIFY(parafile::readFields(content, data));
        QCOMPARE(parafile::fieldText(data[21]), folder);
        QCOMPARE(parafile::fieldText(data[0]), first);
    }

    // The recording folder's field is also handed on as its own bytes, undecoded, whatever
    // encoding the other fields decide; the entry keeps the reading of the whole file.
    void folderFieldBytes_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("folder"); // entry 21 as text; null: not the bytes as UTF-8

        const QString chinese = QStringLiteral("D:\\錄影");
        const QByteArray utf8 = chinese.toUtf8();
        QTest::newRow("UTF-8 file") << lines(plainFields({{21, utf8}})) << true << utf8 << chinese;
        QTest::newRow("Big5 file")
            << lines(plainFields({{21, big5(chinese)}})) << true << big5(chinese) << chinese;
        // The invalid byte in field 0 makes the file Big5, so entry 21 is not the UTF-8 reading of
        // its bytes. The field's bytes are still handed on unchanged.
        QTest::newRow("UTF-8 folder in a file made Big5 by a Latin-1 byte")
            << lines(plainFields({{0, "caf\xE9"}, {21, utf8}})) << true << utf8 << QString();
        // The bytes are handed on unchanged. In the text, each bad byte becomes U+FFFD.
        QTest::newRow("bytes valid in neither encoding")
            << lines(plainFields({{21, "/rec/\xFF\xFE"}})) << true << QByteArray("/rec/\xFF\xFE")
            << QStringLiteral("/rec/\uFFFD\uFFFD");
        // The bytes follow the text's rules: the quotes, the blanks outside them and the tail
        // after the closing quote are removed.
        QTest::newRow("quoted, blanks inside kept")
            << lines(plainFields({{21, "  \" D:\\rec \"  x"}})) << true << QByteArray(" D:\\rec ")
            << " D:\\rec ";
        QTest::newRow("unquoted, trailing blanks dropped")
            << lines(plainFields({{21, "  D:\\rec \t"}})) << true << QByteArray("D:\\rec")
            << "D:\\rec";
        // A NUL stays in both the bytes and the text.
        QTest::newRow("a NUL inside")
            << lines(plainFields({{21, QByteArray("/rec\0junk", 9)}})) << true
            << QByteArray("/rec\0junk", 9) << QString::fromUtf8("/rec\0junk", 9);
        // The read fails, since only 22 fields exist, but the folder field was reached, so its
        // bytes are set.
        QTest::newRow("file ends with the 22nd field")
            << lines(plainFields().mid(0, 22)) << false << QByteArray("a22") << "a22";
        // The folder field was never reached, so the bytes come back empty and entry 21 stays old.
        QTest::newRow("file ends before the 22nd field")
            << lines(plainFields().mid(0, 21)) << false << QByteArray() << "old";
    }
    void folderFieldBytes()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, folder);
        ParaData data = oldData();
        // Pre-filled, so that a reader that left the argument untouched would fail the comparison.
        QByteArray field = "left from before";
        QCOMPARE(parafile::readFields(content, data, parafile::Input::Whole, &field), ok);
        QCOMPARE(field, bytes);
        if (folder.isNull())
            QVERIFY(parafile::fieldText(data[21]) != QString::fromUtf8(bytes));
        else
            QCOMPARE(parafile::fieldText(data[21]), folder);
    }

    // The folders the recording-folder field may name, in the order the window tries them: the
    // text read unless reading lost bytes, then the field's own bytes when they name another
    // path. A path holding a NUL names no folder, whatever follows the NUL.
    void folderCandidates_data()
    {
        QTest::addColumn<QVariant>("entry");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("candidates"); // "text:" or "bytes:", then the path

        const QString chinese = QStringLiteral("D:\\錄影");
        // When the text and the bytes name the same path, there is one candidate.
        QTest::newRow("text and bytes agree")
            << QVariant(chinese) << chinese.toUtf8() << QStringList{"text:" + chinese};
        // Where the bytes are not UTF-8 the path keeps them (fsutil::pathFromNative): the
        // lone surrogates U+DCBF U+DCFD ... stand for them.
        QTest::newRow("Big5 read without loss: the text, then the bytes")
            << QVariant(chinese) << big5(chinese)
            << QStringList{"text:" + chinese, QStringLiteral("bytes:D:\\") + QChar(0xDCBF) +
                                                  QChar(0xDCFD) + QChar(0xDCBC) + QChar(u'v')};
        // U+FFFD in the text means reading lost bytes, so only the raw bytes are offered.
        QTest::newRow("reading lost bytes: the bytes alone")
            << QVariant(QStringLiteral("/rec/\uFFFD\uFFFD")) << QByteArray("/rec/\xFF\xFE")
            << QStringList{QStringLiteral("bytes:/rec/") + QChar(0xDCFF) + QChar(0xDCFE)};
        // Here U+FFFD is really part of the name: the bytes are its UTF-8 form and name the same
        // path, so the text alone is offered.
        QTest::newRow("U+FFFD in the name itself")
            << QVariant(QStringLiteral("/rec/\uFFFD")) << QByteArray("/rec/\xEF\xBF\xBD")
            << QStringList{QStringLiteral("text:/rec/\uFFFD")};
        // A number entry is offered as its written form.
        QTest::newRow("a number") << QVariant(2024.0) << QByteArray("2024")
                                  << QStringList{"text:2024"};
        QTest::newRow("empty") << QVariant() << QByteArray() << QStringList{};
        QTest::newRow("a NUL inside") << QVariant(QString::fromUtf8("/rec\0junk", 9))
                                      << QByteArray("/rec\0junk", 9) << QStringList{};
        // Cleaned, "/gone\0/../rec" would be "/rec".
        QTest::newRow("a NUL, then /.. to another folder")
            << QVariant(QString::fromUtf8("/gone\0/../rec", 13)) << QByteArray("/gone\0/../rec", 13)
            << QStringList{};
    }
    void folderCandidates()
    {
        QFETCH(QVariant, entry);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, candidates);
        QStringList found;
        // Each candidate is written with a prefix that says whether it came from the text or from
        // the bytes.
        for (const parafile::FolderCandidate& c : parafile::folderCandidates(entry, bytes))
            found << (c.fromBytes ? QStringLiteral("bytes:") : QStringLiteral("text:")) + c.path;
        QCOMPARE(found, candidates);
    }

    // A prefix of a file never reads differently from the whole file: either it is found
    // incomplete or it gives exactly the same entries.
    void prefixNeverDisagrees_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("CR LF") << lines(plainFields({{21, "\"D:\\rec,old\""}}));
        QTest::newRow("empty lines") << lines(plainFields({{1, ""}, {33, ""}, {34, ""}}));
        // If a prefix ending partway through the last number were accepted, its 35th field would
        // differ from the whole file's.
        QTest::newRow("35th ends at the end") << plainFields({{34, "12"}}).join(",");
        QTest::newRow("35th quoted with tail") << plainFields({{34, "\"x\" tail"}}).join(",");
        QTest::newRow("Big5") << lines(plainFields({{21, big5(QStringLiteral("D:\\錄影"))}}));
        QTest::newRow("34 fields") << lines(plainFields().mid(0, 34));
    }
    // Tries every prefix length from 0 to the full size in Prefix mode. An accepted prefix
    // requires that the whole file is accepted too and gives equal entries. Refusing a prefix is
    // always allowed.
    void prefixNeverDisagrees()
    {
        QFETCH(QByteArray, content);
        ParaData whole = oldData();
        const bool wholeOk = parafile::readFields(content, whole);
        for (qsizetype length = 0; length <= content.size(); ++length) {
            ParaData part = oldData();
            if (parafile::readFields(content.first(length), part, parafile::Input::Prefix)) {
                QVERIFY2(wholeOk, qPrintable(QStringLiteral("prefix of %1").arg(length)));
                QVERIFY2(dataValues(part) == dataValues(whole),
                         qPrintable(QStringLiteral("prefix of %1").arg(length)));
            }
        }
    }

    // What the path names, and that nothing blocks or hangs on the way.
    void readFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("ok");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("link to a regular file") << "link to file" << true;
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("folder") << "folder" << false;
        // Opening a FIFO that has no writer would block a plain read. The row expects a refusal
        // without hanging.
        QTest::newRow("FIFO without writer") << "fifo" << false;
        QTest::newRow("link to a FIFO") << "link to fifo" << false;
        QTest::newRow("dangling link") << "dangling link" << false;
        QTest::newRow("wildcard pattern") << "wildcard" << false;
        QTest::newRow("NUL inside the path") << "nul" << false;
        QTest::newRow("empty path") << "empty" << false;
        // /dev/zero never ends and /dev/null is a device. Both must be refused as not regular
        // files.
        QTest::newRow("/dev/zero") << "/dev/zero" << false;
        QTest::newRow("/dev/null") << "/dev/null" << false;
        QTest::newRow("socket") << "socket" << false;
    }
    void readFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, ok);

        TempFolder folder;
        const QString file =
            folder.createFile(QStringLiteral("server.vxp"), lines(plainFields({{21, "D:\\rec"}})));
        // The FIFO is made for every row, since two rows need it.
        const QString fifo = folder.createFifo(QStringLiteral("fifo.vxp"));
        QString path;
        if (kind == "file")
            path = file;
        else if (kind == "link to file")
            path = folder.createSymlink(file, QStringLiteral("link.vxp"));
        else if (kind == "missing")
            path = folder.filePath(QStringLiteral("missing.vxp"));
        else if (kind == "folder")
            path = folder.createFolder(QStringLiteral("sub.vxp"));
        else if (kind == "fifo")
            path = fifo;
        else if (kind == "link to fifo")
            path = folder.createSymlink(fifo, QStringLiteral("link.vxp"));
        else if (kind == "dangling link")
            path = folder.createSymlink(folder.filePath("gone"), QStringLiteral("link.vxp"));
        else if (kind == "wildcard")
            path = folder.filePath(QStringLiteral("*.vxp"));
        else if (kind == "nul")
            path = file + QChar(u'\0') + QStringLiteral("x");
        else if (kind == "empty")
            path = QString();
        else if (kind == "socket")
            path = createSocket(folder.filePath(QStringLiteral("socket.vxp")));
        else
            path = kind;
        // Making the socket can fail, for example when the path is longer than sun_path. Without
        // this check, the row would pass on an empty path.
        if (kind == "socket")
            QVERIFY(!path.isEmpty());

        ParaData data = oldData();
        QCOMPARE(readParameterFile(path, data), ok);
        // On success only the folder entry is checked. On failure every entry must still be old:
        // unlike readFields(), readFile() stores nothing from a rejected file.
        if (ok)
            QCOMPARE(parafile::fieldText(data[21]), QStringLiteral("D:\\rec"));
        else
            QVERIFY(dataValues(data) == dataValues(oldData()));
    }

    // Why a file was rejected: the result names the rule, with the fields read and the system's
    // error, and describe() says it in words for the log.
    void readFileSaysWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("problem");
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("words");
        using P = parafile::Problem;
        const QByteArray all = lines(plainFields());
        QTest::newRow("accepted") << "file" << all << int(P::None) << 35 << 0 << "accepted";
        QTest::newRow("missing") << "missing" << all << int(P::Missing) << 0 << ENOENT
                                 << "no such file (No such file or directory)";
        // A path that goes through a regular file is reported as missing, with ENOTDIR as the
        // system error.
        QTest::newRow("below a file") << "below a file" << all << int(P::Missing) << 0 << ENOTDIR
                                      << "no such file (Not a directory)";
        QTest::newRow("NUL inside the path") << "nul" << all << int(P::Missing) << 0 << ENOENT
                                             << "no such file (No such file or directory)";
        QTest::newRow("folder") << "folder" << all << int(P::NotAFile) << 0 << 0
                                << "not a regular file (a folder, FIFO, socket or device)";
        QTest::newRow("FIFO") << "fifo" << all << int(P::NotAFile) << 0 << 0
                              << "not a regular file (a folder, FIFO, socket or device)";
        QTest::newRow("no permission, unprivileged")
            << "unreadable" << all << int(P::Unreadable) << 0 << EACCES
            << "cannot be read: Permission denied";
        QTest::newRow("empty") << "file" << QByteArray() << int(P::TooFewFields) << 0 << 0
                               << "the file ends after 0 of its 35 fields";
        QTest::newRow("34 fields")
            << "file" << lines(plainFields().mid(0, 34)) << int(P::TooFewFields) << 34 << 0
            << "the file ends after 34 of its 35 fields";
        // The quote opens the third field and never closes, so only two fields are counted.
        QTest::newRow("quote never closed")
            << "file" << QByteArray("1,2,\"3\r\n4,5\r\n") << int(P::OpenQuote) << 2 << 0
            << "the quote that opens field 3 is never closed";
        // The first 34 fields end early, but the 35th runs on in zero bytes past the read limit.
        // That is reported as too large, not as too few fields.
        QTest::newRow("fields past the read limit")
            << "large" << lines(plainFields().mid(0, 34)) << int(P::TooLarge) << 34 << 0
            << "its 35 fields do not end within the first 4 MiB";
    }
    void readFileSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(int, problem);
        QFETCH(int, fields);
        QFETCH(int, error);
        QFETCH(QString, words);

        TempFolder folder;
        // In the unreadable row, the refusal should then come from the file's own permission bits,
        // as the expected EACCES shows.
        folder.openToOthers();
        QString path = folder.createFile(QStringLiteral("server.vxp"), content);
        if (kind == "missing") {
            path = folder.filePath(QStringLiteral("missing.vxp"));
        } else if (kind == "below a file") {
            path += QStringLiteral("/server.vxp");
        } else if (kind == "nul") {
            path += QChar(u'\0');
        } else if (kind == "folder") {
            path = folder.createFolder(QStringLiteral("sub.vxp"));
        } else if (kind == "fifo") {
            path = folder.createFifo(QStringLiteral("fifo.vxp"));
        } else if (kind == "unreadable") {
            // Only the owner's write bit is left, so the file cannot be read.
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        } else if (kind == "large") {
            // The file grows with zero bytes to just beyond the read limit.
            QVERIFY(QFile::resize(path, qint64(parafile::kReadLimit) + 10));
        }

        ParaData data = oldData();
        parafile::ReadResult result;
        {
            // The guard exists only during the read in the unreadable row. The enclosing block
            // ends its lifetime before the checks.
            std::optional<Unprivileged> guard;
            if (kind == "unreadable")
                guard.emplace();
            result = parafile::readFile(QFile::encodeName(path), data);
        }
        QCOMPARE(int(result.problem), problem);
        QCOMPARE(result.ok(), problem == int(parafile::Problem::None));
        QCOMPARE(result.fields, fields);
        QCOMPARE(result.error, error);
        QCOMPARE(parafile::describe(result), words);
    }

    // A name that is not valid UTF-8 is opened by its bytes.
    void readFileByNativeName()
    {
        TempFolder folder;
        // createRawFile returns the name as bytes, so a name that is not valid UTF-8 keeps its
        // exact bytes.
        const QByteArray name =
            folder.createRawFile("server\xFF.vxp", lines(plainFields({{21, "D:\\rec"}})));
        // The folder cannot remove a name that is not valid UTF-8 itself.
        const auto removeFile = qScopeGuard([&] { ::unlink(name.constData()); });
        ParaData data = oldData();
        QVERIFY(parafile::readFile(name, data));
        QCOMPARE(parafile::fieldText(data[21]), QStringLiteral("D:\\rec"));

        data = oldData();
        // A NUL in the byte name must not cut it short to the real file. The read must fail and
        // leave every entry old.
        QVERIFY(!parafile::readFile(name + '\0' + "x", data));
        QVERIFY(dataValues(data) == dataValues(oldData()));
    }

    // As root every file is readable, so the read then runs in a child process that has given
    // up root.
    void readFileWithoutPermission()
    {
        TempFolder folder;
        // The owner keeps full access, while others may only pass through the folder to the file,
        // so the child running under another user still reaches the path.
        QVERIFY(QFile::setPermissions(folder.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeOther));
        const QString path = folder.createFile(QStringLiteral("server.vxp"), lines(plainFields()));
        // No read bit remains for anyone, so only root could read the file.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));

        const auto readFails = [&] {
            ParaData data = oldData();
            return !readParameterFile(path, data) && dataValues(data) == dataValues(oldData());
        };
        // A user without root is already refused by the permission bits, so no child process is
        // needed.
        if (::geteuid() != 0) {
            QVERIFY(readFails());
            return;
        }
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const uid_t nobody = 65534;
            // setgid comes first, because once the user id is dropped the process may no longer
            // change its group. The child leaves with _exit, so none of the parent's exit handlers
            // run in it.
            const bool dropped = ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
            ::_exit(dropped && readFails() ? 0 : 1);
        }
        int status = 0;
        // The child's exit status carries its verdict: 0 only when privileges were dropped and the
        // read failed while leaving the entries old.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // Large files: only the part that holds the 35 fields matters, and never more than the
    // read limit is looked at.
    void readLargeFile_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("size"); // the file is extended with zero bytes to this size
        QTest::addColumn<bool>("ok");
        QTest::addColumn<Values>("expected");

        const qint64 gib = qint64(1) << 30;
        // Zero bytes are text, not delimiters, so the whole gigabyte is one unfinished first field
        // and nothing is stored.
        QTest::newRow("1 GiB without a delimiter")
            << QByteArray() << gib << false << plainValuesUpTo(0);
        QTest::newRow("35 fields then 1 GiB of zeros")
            << lines(plainFields()) << gib << true << plainValues();
        // The 35th field runs on through the zeros and never ends within the limit.
        QTest::newRow("34 fields then 1 GiB of zeros")
            << lines(plainFields().mid(0, 34)) << gib << false << plainValuesUpTo(34);
        QTest::newRow("35th field ends past the limit")
            << lines(plainFields().mid(0, 34)) << qint64(parafile::kReadLimit) + 10 << false
            << plainValuesUpTo(34);
        // The 35th field is the run of NULs from the end of the 34 lines up to the limit. For
        // example, with a limit of L bytes and a head of H bytes, entry 34 is L - H NUL
        // characters.
        Values zeros = plainValues();
        zeros[34] =
            QString(parafile::kReadLimit - lines(plainFields().mid(0, 34)).size(), QChar(0));
        // The last field ends at the end of the file, exactly at the limit, so the read succeeds.
        QTest::newRow("35th field ends exactly at the limit and the end of the file")
            << lines(plainFields().mid(0, 34)) << qint64(parafile::kReadLimit) << true << zeros;
    }
    void readLargeFile()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, size);
        QFETCH(bool, ok);
        QFETCH(Values, expected);

        TempFolder folder;
        const QString path = folder.createFile(QStringLiteral("big.vxp"), head);
        QVERIFY(QFile::resize(path, size)); // sparse: costs no disk

        // The peak before the read, so that any growth can be charged to this read.
        const long before = maxResidentKiB();
        ParaData data = oldData();
        QCOMPARE(readParameterFile(path, data), ok);
        QVERIFY(dataValues(data) == expected);
        // The whole file is never held: the peak memory grows by the read limit at most, with
        // room for the text of the entries.
        QVERIFY2(maxResidentKiB() - before < 64 * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 KiB").arg(maxResidentKiB() - before)));
    }
};

// No QApplication is created, because nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestParaFile)
#include "test_parafile.moc"

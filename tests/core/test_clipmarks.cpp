// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/clipmarks.h"

#include <QTest>

#include <cmath>

// The in and out marks: set at a position, cleared by another recording, never out before in.

namespace {

// "-" for a mark not set, else its position.
QString markText(const std::optional<double>& mark)
{
    // QString::number uses its default six significant digits, so the expected texts are written
    // the same way, for example "12.5" or "0".
    return mark ? QString::number(*mark) : QStringLiteral("-");
}

// Maps each answer of setIn and setOut to the word the answers column uses, so the whole sequence
// can be compared as one list.
QString changeText(ClipMarks::Change change)
{
    switch (change) {
    case ClipMarks::Change::Set:
        return QStringLiteral("set");
    case ClipMarks::Change::OutBeforeIn:
        return QStringLiteral("out before in");
    case ClipMarks::Change::NoRecording:
        return QStringLiteral("no recording");
    }
    // A value outside the three named cases gives an empty string, which matches no expected
    // answer and so fails the row.
    return {};
}

} // namespace

class TestClipMarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void marks_data()
    {
        // Steps: "open PATH" (the area opens a recording; "open" alone closes it), "I SECONDS"
        // and "O SECONDS" (the keys at that position). Then what each I and O answered, and the
        // marks at the end.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("in then out")
            << QStringList{"open a", "I 5", "O 12.5"} << QStringList{"set", "set"} << "5"
            << "12.5";
        QTest::newRow("out then in")
            << QStringList{"open a", "O 12", "I 3"} << QStringList{"set", "set"} << "3"
            << "12";
        QTest::newRow("one mark alone") << QStringList{"open a", "I 7"} << QStringList{"set"} << "7"
                                        << "-";
        // An out equal to the in is accepted: only a strictly earlier out counts as before.
        QTest::newRow("both at one place")
            << QStringList{"open a", "I 4", "O 4"} << QStringList{"set", "set"} << "4"
            << "4";
        QTest::newRow("a mark moved") << QStringList{"open a", "I 4", "O 9", "I 6", "O 20"}
                                      << QStringList{"set", "set", "set", "set"} << "6"
                                      << "20";
        // The out lies 0.04 before the in and is still refused, so the out mark stays unset.
        QTest::newRow("out before in refused") << QStringList{"open a", "I 10", "O 9.96"}
                                               << QStringList{"set", "out before in"} << "10"
                                               << "-";
        QTest::newRow("in after out refused") << QStringList{"open a", "O 10", "I 10.04"}
                                              << QStringList{"set", "out before in"} << "-"
                                              << "10";
        // Each refusal leaves both marks as they were: I 9 would come after the out at 8, and O 2
        // before the in at 3.
        QTest::newRow("a refusal keeps both marks")
            << QStringList{"open a", "I 3", "O 8", "I 9", "O 2"}
            << QStringList{"set", "set", "out before in", "out before in"} << "3"
            << "8";
        QTest::newRow("another recording clears them")
            << QStringList{"open a", "I 3", "O 8", "open b"} << QStringList{"set", "set"} << "-"
            << "-";
        QTest::newRow("the same recording again keeps them")
            << QStringList{"open a", "I 3", "O 8", "open a"} << QStringList{"set", "set"} << "3"
            << "8";
        QTest::newRow("closing clears them, and nothing is set without a recording")
            << QStringList{"open a", "I 3", "open", "I 4", "O 5"}
            << QStringList{"set", "no recording", "no recording"} << "-"
            << "-";
        // NaN and -1 both come back as 0, so the two marks meet at the start and form a range.
        QTest::newRow("unknown and negative positions are the start")
            << QStringList{"open a", "I nan", "O -1"} << QStringList{"set", "set"} << "0"
            << "0";
        // The in at 30 is gone after "open b", so an out at 10 is not checked against it.
        QTest::newRow("marks of a new recording stand alone")
            << QStringList{"open a", "I 30", "open b", "O 10"} << QStringList{"set", "set"} << "-"
            << "10";
    }
    void marks()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, answers);
        QFETCH(QString, in);
        QFETCH(QString, out);
        ClipMarks marks;
        QStringList answered;
        for (const QString& step : steps) {
            const QString argument = step.section(QLatin1Char(' '), 1);
            if (step.startsWith(QLatin1String("open"))) {
                marks.setRecording(argument.toUtf8());
                continue;
            }
            const double at = argument == QLatin1String("nan") ? std::nan("") : argument.toDouble();
            answered << changeText(step.startsWith(QLatin1Char('I')) ? marks.setIn(at)
                                                                     : marks.setOut(at));
        }
        QCOMPARE(answered, answers);
        QCOMPARE(markText(marks.in()), in);
        QCOMPARE(markText(marks.out()), out);
        // A range is expected exactly when both marks are set, read from the expected columns
        // rather than a column of its own.
        QCOMPARE(marks.hasRange(), in != QLatin1String("-") && out != QLatin1String("-"));
    }
};

// The tests need no QApplication, so the appless main runs them without one.
QTEST_APPLESS_MAIN(TestClipMarks)
#include "test_clipmarks.moc"

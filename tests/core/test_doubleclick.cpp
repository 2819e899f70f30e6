// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/doubleclick.h"

#include <QTest>

// Two presses on the picture: a double click by the platform's interval and distance only when
// the surface saw both.
class TestDoubleClick : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondPress_data()
    {
        QTest::addColumn<bool>("first");   // a press on the surface came before
        QTest::addColumn<qint64>("after"); // milliseconds from the first press to the second
        QTest::addColumn<QPoint>("moved"); // from the first press to the second
        QTest::addColumn<int>("interval"); // the platform's
        QTest::addColumn<int>("distance"); // the platform's
        QTest::addColumn<bool>("isDouble");
        QTest::newRow("quick, same place") << true << 120LL << QPoint() << 400 << 5 << true;
        QTest::newRow("same timestamp") << true << 0LL << QPoint() << 400 << 5 << true;
        QTest::newRow("just inside the interval") << true << 399LL << QPoint() << 400 << 5 << true;
        QTest::newRow("at the interval") << true << 400LL << QPoint() << 400 << 5 << false;
        QTest::newRow("a moment apart") << true << 900LL << QPoint() << 400 << 5 << false;
        QTest::newRow("a slower platform setting")
            << true << 900LL << QPoint() << 1000 << 5 << true;
        QTest::newRow("clock went back") << true << -50LL << QPoint() << 400 << 5 << false;
        QTest::newRow("within the distance") << true << 120LL << QPoint(5, -5) << 400 << 5 << true;
        QTest::newRow("beyond it across") << true << 120LL << QPoint(-6, 0) << 400 << 5 << false;
        QTest::newRow("beyond it down") << true << 120LL << QPoint(0, 6) << 400 << 5 << false;
        QTest::newRow("a larger platform distance")
            << true << 120LL << QPoint(0, 6) << 400 << 8 << true;
        QTest::newRow("the first press went elsewhere")
            << false << 120LL << QPoint() << 400 << 5 << false;
    }
    void secondPress()
    {
        QFETCH(bool, first);
        QFETCH(qint64, after);
        QFETCH(QPoint, moved);
        QFETCH(int, interval);
        QFETCH(int, distance);
        QFETCH(bool, isDouble);
        const quint64 start = 100000;
        const QPoint at(640, 360);
        DoubleClick clicks;
        if (first)
            clicks.pressed(start, at);
        QCOMPARE(
            clicks.doublePressed(quint64(qint64(start) + after), at + moved, {interval, distance}),
            isDouble);
    }

    // A press that completed a double click starts nothing: a third quick press is a first one.
    // One that did not complete a double click is measured against by the next; a press that
    // went elsewhere (forget) leaves nothing to measure against.
    void pressesInARow()
    {
        const DoubleClick::Limits limits{400, 5};
        const QPoint at(10, 10);
        DoubleClick clicks;
        clicks.pressed(1000, at);
        QVERIFY(clicks.doublePressed(1100, at, limits));
        QVERIFY(!clicks.doublePressed(1200, at, limits)); // the third
        QVERIFY(clicks.doublePressed(1300, at, limits));  // the fourth, with the third
        QVERIFY(!clicks.doublePressed(1400, at + QPoint(20, 0), limits));
        QVERIFY(clicks.doublePressed(1500, at + QPoint(20, 0), limits));
        clicks.pressed(1600, at);
        clicks.forget();
        QVERIFY(!clicks.doublePressed(1700, at, limits));
    }
};

QTEST_APPLESS_MAIN(TestDoubleClick)
#include "test_doubleclick.moc"

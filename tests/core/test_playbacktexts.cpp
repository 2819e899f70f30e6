// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/playbacktexts.h"

#include <QTest>

#include <limits>

// The times that the playback area's bar shows.
class TestPlaybackTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void clockText_data();
    void clockText();
};

void TestPlaybackTexts::clockText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0 << "0:00";
    // Fractions of a second are dropped, not rounded: 0.999 still shows 0:00 and 59.9 shows 0:59.
    QTest::newRow("just under a second") << 0.999 << "0:00";
    QTest::newRow("59.9 s") << 59.9 << "0:59";
    QTest::newRow("one minute") << 60.0 << "1:00";
    QTest::newRow("20 minutes 5 s") << 1205.0 << "20:05";
    // From one hour on, an hours field leads and the minutes take two digits: 3723 s is 1 h 2 min
    // 3 s, so 1:02:03.
    QTest::newRow("one hour") << 3600.0 << "1:00:00";
    QTest::newRow("hours, minutes, seconds") << 3723.0 << "1:02:03";
    // Negative, NaN and infinite times all show the zero clock.
    QTest::newRow("negative") << -3.0 << "0:00";
    QTest::newRow("unknown") << std::numeric_limits<double>::quiet_NaN() << "0:00";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0:00";
    // 277777 × 3600 + 46 × 60 + 40 is 1,000,000,000, so the expected text is the clock of exactly
    // a billion seconds.
    QTest::newRow("absurdly large") << 1e300 << "277777:46:40";
}

void TestPlaybackTexts::clockText()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(playbacktexts::clockText(seconds), expected);
}

QTEST_GUILESS_MAIN(TestPlaybackTexts)
#include "test_playbacktexts.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/resizerule.h"

#include "support/randomseed.h"

#include <QRandomGenerator>
#include <QTest>

using resizerule::Input;
using resizerule::WindowState;

namespace {

// The rows below use this window: a minimum of 8160 × 6480 twips and the area's top-left corner at
// 2865, 1440. The state is Normal unless one is given.
Input designWindow(float width, float height, WindowState state = WindowState::Normal)
{
    Input in;
    in.state = state;
    in.outerWidth = width;
    in.outerHeight = height;
    in.minWidth = 8160;
    in.minHeight = 6480;
    in.areaLeft = 2865;
    in.areaTop = 1440;
    return in;
}

// orNone maps an unset optional to this value, so a table column can hold "not set" next to real
// sizes.
constexpr float kNone = -1; // "not set" in the tables

float orNone(const std::optional<float>& v)
{
    return v ? *v : kNone;
}

// The rule by its definition: passes repeated, each on the size the one before set, until a pass
// sets no new window size; what a pass sets stays in force until a later pass sets it again.
// Empty when the passes never settle.
std::optional<resizerule::Outcome> repeatedPasses(Input in)
{
    resizerule::Outcome out;
    // Eight passes are the limit; a rule that still resizes after them counts as never settling.
    for (int i = 0; i < 8; ++i) {
        const resizerule::Step step = resizerule::pass(in);
        // Area sizes overwrite any earlier pass's values, so the outcome holds the last value set
        // for each side.
        if (step.areaHeight)
            out.areaHeight = step.areaHeight;
        if (step.areaWidth)
            out.areaWidth = step.areaWidth;
        bool resized = false;
        // A pass that sets the size the window already has is not a resize, so it ends the loop
        // instead of counting as a change.
        if (step.windowHeight && *step.windowHeight != in.outerHeight) {
            out.windowHeight = in.outerHeight = *step.windowHeight;
            resized = true;
        }
        if (step.windowWidth && *step.windowWidth != in.outerWidth) {
            out.windowWidth = in.outerWidth = *step.windowWidth;
            resized = true;
        }
        if (!resized)
            return out;
    }
    return std::nullopt;
}

QString describe(const Input& in)
{
    return QStringLiteral("state %1, outer %2 x %3, minimum %4 x %5, area at %6, %7")
        .arg(int(in.state))
        .arg(double(in.outerWidth))
        .arg(double(in.outerHeight))
        .arg(in.minWidth)
        .arg(in.minHeight)
        .arg(double(in.areaLeft))
        .arg(double(in.areaTop));
}

QString describe(const resizerule::Outcome& out)
{
    return QStringLiteral("window %1 x %2, area %3 x %4")
        .arg(double(orNone(out.windowWidth)))
        .arg(double(orNone(out.windowHeight)))
        .arg(double(orNone(out.areaWidth)))
        .arg(double(orNone(out.areaHeight)));
}

// Needed by the check got == *expected. std::optional compares both whether a value is set and the
// value itself.
bool operator==(const resizerule::Outcome& a, const resizerule::Outcome& b)
{
    return a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight &&
           a.areaWidth == b.areaWidth && a.areaHeight == b.areaHeight;
}

// A size in twips: whole pixels (15 twips) mostly, any fraction sometimes, negative rarely.
float randomTwips(QRandomGenerator& random, int below)
{
    // bounded(-10, below / 15) excludes its upper end. For below 40000 the whole part therefore
    // runs from -150 to 15 × 2665 = 39975, in steps of 15.
    const float whole = float(15 * random.bounded(-10, below / 15));
    // One time in four, a fraction between 0 and 15 is added.
    return random.bounded(4) == 0 ? whole + float(random.generateDouble()) * 15 : whole;
}

} // namespace

class TestResizeRule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One pass: what it sets for the window and the area.
    void pass_data()
    {
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("windowWidth");
        QTest::addColumn<float>("windowHeight");
        QTest::addColumn<float>("areaWidth");
        QTest::addColumn<float>("areaHeight");
        // Each area side is the window side less the area's offset and a fixed margin: 8160 − 2865
        // − 350 = 4945 and 6480 − 1440 − 700 = 4340.
        QTest::newRow("exact minimum") << 8160.f << 6480.f << kNone << kNone << 4945.f << 4340.f;
        QTest::newRow("larger") << 10000.f << 8000.f << kNone << kNone << 6785.f << 5860.f;
        // A side under its minimum makes the pass set that window side back to the minimum and
        // leave that area side unset. The other side is still fitted.
        QTest::newRow("one pixel lower") << 8160.f << 6465.f << kNone << 6480.f << 4945.f << kNone;
        QTest::newRow("one pixel narrower")
            << 8145.f << 6480.f << 8160.f << kNone << kNone << 4340.f;
        QTest::newRow("narrow but tall") << 7000.f << 9000.f << 8160.f << kNone << kNone << 6860.f;
        QTest::newRow("low but wide") << 12000.f << 5000.f << kNone << 6480.f << 8785.f << kNone;
        // With both sides under their minimum, the pass sets only the window and no area size.
        QTest::newRow("both under") << 100.f << 100.f << 8160.f << 6480.f << kNone << kNone;
    }
    void pass()
    {
        QFETCH(float, width);
        QFETCH(float, height);
        const resizerule::Step step = resizerule::pass(designWindow(width, height));
        QTEST(orNone(step.windowWidth), "windowWidth");
        QTEST(orNone(step.windowHeight), "windowHeight");
        QTEST(orNone(step.areaWidth), "areaWidth");
        QTEST(orNone(step.areaHeight), "areaHeight");
    }

    // The whole rule with the passes its own size changes raise.
    void apply_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<float>("width");
        QTest::addColumn<float>("height");
        QTest::addColumn<float>("windowWidth");
        QTest::addColumn<float>("windowHeight");
        QTest::addColumn<float>("areaWidth");
        QTest::addColumn<float>("areaHeight");
        const int normal = int(WindowState::Normal);
        const int minimized = int(WindowState::Minimized);
        const int maximized = int(WindowState::Maximized);
        QTest::newRow("exact minimum")
            << normal << 8160.f << 6480.f << kNone << kNone << 4945.f << 4340.f;
        QTest::newRow("10000 x 8000")
            << normal << 10000.f << 8000.f << kNone << kNone << 6785.f << 5860.f;
        // The first pass sets the height to 6480 and the area width to 9000 − 3215 = 5785. The
        // second pass, at 9000 × 6480, sets the area height to 6480 − 2140 = 4340 and no new size,
        // so the rule stops.
        QTest::newRow("200 under the height snaps back, area fitted in the inner pass")
            << normal << 9000.f << 6280.f << kNone << 6480.f << 5785.f << 4340.f;
        QTest::newRow("too narrow and too low")
            << normal << 8000.f << 6000.f << 8160.f << 6480.f << 4945.f << 4340.f;
        QTest::newRow("minimized changes nothing")
            << minimized << 100.f << 100.f << kNone << kNone << kNone << kNone;
        // A maximized window is not held to its minimum, and the area fills what is left: 19320 −
        // 3215 = 16105 and 15600 − 2140 = 13460.
        QTest::newRow("maximized stretches the area")
            << maximized << 19320.f << 15600.f << kNone << kNone << 16105.f << 13460.f;
        QTest::newRow("maximized on a small screen keeps its size")
            << maximized << 6000.f << 4000.f << kNone << kNone << 2785.f << 1860.f;
        // 2000 − 3215 and 1500 − 2140 would be negative, so a maximized window's area stops at 0.
        QTest::newRow("maximized on a tiny screen never goes negative")
            << maximized << 2000.f << 1500.f << kNone << kNone << 0.f << 0.f;
    }
    void apply()
    {
        QFETCH(int, state);
        QFETCH(float, width);
        QFETCH(float, height);
        const resizerule::Outcome out =
            resizerule::apply(designWindow(width, height, static_cast<WindowState>(state)));
        QTEST(orNone(out.windowWidth), "windowWidth");
        QTEST(orNone(out.windowHeight), "windowHeight");
        QTEST(orNone(out.areaWidth), "areaWidth");
        QTEST(orNone(out.areaHeight), "areaHeight");
    }

    // Before start-up stores the minimum nothing is clamped, however small the window.
    void noMinimumYet()
    {
        Input in = designWindow(3000, 2000);
        in.minWidth = 0;
        in.minHeight = 0;
        const resizerule::Outcome out = resizerule::apply(in);
        QVERIFY(!out.windowWidth && !out.windowHeight);
        // With no minimum, a normal window's area may go negative: 3000 − 3215 = −215 and 2000 −
        // 2140 = −140.
        QCOMPARE(orNone(out.areaWidth), -215.f);
        QCOMPARE(orNone(out.areaHeight), -140.f);
    }

    // apply() against repeating pass() until nothing changes, on random sizes, minimums (zero
    // before start-up, negative never set by the window but allowed by the type) and area
    // positions, many of them exactly at the minimum. A maximized window under its minimum keeps
    // its size (the table above); every other maximized size follows the passes.
    void applyEqualsRepeatedPasses()
    {
        // Every failure message names the seed through seedNote, so a failing round can be
        // identified.
        const quint32 seed = testSeed(1957);
        QRandomGenerator random(seed);
        for (int round = 0; round < 100000; ++round) {
            Input in;
            // Six tenths of the rounds are Normal, one tenth Minimized and three tenths Maximized.
            const int state = random.bounded(10);
            in.state = state < 6 ? WindowState::Normal
                                 : (state < 7 ? WindowState::Minimized : WindowState::Maximized);
            // A quarter of the minimums are zero. The rest fall between -100 and 32767, which the
            // qint16 cast leaves unchanged.
            in.minWidth = random.bounded(4) == 0 ? 0 : qint16(random.bounded(-100, 32768));
            in.minHeight = random.bounded(4) == 0 ? 0 : qint16(random.bounded(-100, 32768));
            // A quarter of the sizes sit exactly at the minimum, the edge where clamping starts.
            in.outerWidth =
                random.bounded(4) == 0 ? float(in.minWidth) : randomTwips(random, 40000);
            in.outerHeight =
                random.bounded(4) == 0 ? float(in.minHeight) : randomTwips(random, 40000);
            in.areaLeft = randomTwips(random, 12000);
            in.areaTop = randomTwips(random, 12000);
            // These rounds are skipped because apply() keeps such a window's size, which the
            // maximized rows of apply_data check instead.
            if (in.state == WindowState::Maximized &&
                (in.outerWidth < float(in.minWidth) || in.outerHeight < float(in.minHeight)))
                continue;
            const std::optional<resizerule::Outcome> expected = repeatedPasses(in);
            QVERIFY2(expected, qPrintable(seedNote(seed) + QStringLiteral(": never settles for ") +
                                          describe(in)));
            const resizerule::Outcome got = resizerule::apply(in);
            QVERIFY2(got == *expected, qPrintable(QStringLiteral("%1: %2 gives %3 instead of %4")
                                                      .arg(seedNote(seed), describe(in),
                                                           describe(got), describe(*expected))));
        }
    }

    // The area's position is read from the input on every pass, not assumed.
    void areaPositionIsRead()
    {
        Input in = designWindow(10000, 8000);
        in.areaLeft = 1000;
        in.areaTop = 500;
        const resizerule::Outcome out = resizerule::apply(in);
        // 10000 − 1000 − 350 = 8650 and 8000 − 500 − 700 = 6800, not the values designWindow's own
        // offsets would give.
        QCOMPARE(orNone(out.areaWidth), 8650.f);
        QCOMPARE(orNone(out.areaHeight), 6800.f);
    }
};

QTEST_APPLESS_MAIN(TestResizeRule)
#include "test_resizerule.moc"

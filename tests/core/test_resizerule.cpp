#include "core/resizerule.h"

#include <QTest>

using resizerule::Input;
using resizerule::WindowState;

namespace {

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

constexpr float kNone = -1; // "not set" in the tables

float orNone(const std::optional<float>& v)
{
    return v ? *v : kNone;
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
        QTest::newRow("exact minimum") << 8160.f << 6480.f << kNone << kNone << 4945.f << 4340.f;
        QTest::newRow("larger") << 10000.f << 8000.f << kNone << kNone << 6785.f << 5860.f;
        QTest::newRow("one pixel lower") << 8160.f << 6465.f << kNone << 6480.f << 4945.f << kNone;
        QTest::newRow("one pixel narrower")
            << 8145.f << 6480.f << 8160.f << kNone << kNone << 4340.f;
        QTest::newRow("narrow but tall") << 7000.f << 9000.f << 8160.f << kNone << kNone << 6860.f;
        QTest::newRow("low but wide") << 12000.f << 5000.f << kNone << 6480.f << 8785.f << kNone;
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
        QTest::newRow("200 under the height snaps back, area fitted in the inner pass")
            << normal << 9000.f << 6280.f << kNone << 6480.f << 5785.f << 4340.f;
        QTest::newRow("too narrow and too low")
            << normal << 8000.f << 6000.f << 8160.f << 6480.f << 4945.f << 4340.f;
        QTest::newRow("minimized changes nothing")
            << minimized << 100.f << 100.f << kNone << kNone << kNone << kNone;
        QTest::newRow("maximized stretches the area")
            << maximized << 19320.f << 15600.f << kNone << kNone << 16105.f << 13460.f;
        QTest::newRow("maximized on a small screen keeps its size")
            << maximized << 6000.f << 4000.f << kNone << kNone << 2785.f << 1860.f;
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
        QCOMPARE(orNone(out.areaWidth), -215.f);
        QCOMPARE(orNone(out.areaHeight), -140.f);
    }

    // The area's position is read from the input on every pass, not assumed.
    void areaPositionIsRead()
    {
        Input in = designWindow(10000, 8000);
        in.areaLeft = 1000;
        in.areaTop = 500;
        const resizerule::Outcome out = resizerule::apply(in);
        QCOMPARE(orNone(out.areaWidth), 8650.f);
        QCOMPARE(orNone(out.areaHeight), 6800.f);
    }
};

QTEST_APPLESS_MAIN(TestResizeRule)
#include "test_resizerule.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/zoomview.h"

#include <QTest>

#include <cmath>

// The picture's left and top edges in the area, as the player places them.
namespace {

QPointF pictureOrigin(const ZoomView& zoom, QSizeF area, QSizeF video)
{
    const QSizeF zoomed = ZoomView::fitted(area, video) * zoom.scale();
    return {(area.width() - zoomed.width()) / 2 + zoom.panX() * zoomed.width(),
            (area.height() - zoomed.height()) / 2 + zoom.panY() * zoomed.height()};
}

// Where `point` of the area falls on the picture, as shares of its width and height.
QPointF pictureShare(const ZoomView& zoom, QPointF point, QSizeF area, QSizeF video)
{
    const QSizeF zoomed = ZoomView::fitted(area, video) * zoom.scale();
    const QPointF origin = pictureOrigin(zoom, area, video);
    return {(point.x() - origin.x()) / zoomed.width(), (point.y() - origin.y()) / zoomed.height()};
}

bool near(double a, double b)
{
    // The tolerance absorbs floating-point rounding in the pan arithmetic while still catching
    // real offsets.
    return std::abs(a - b) < 1e-9;
}

} // namespace

class TestZoomView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void zoomAbout_data();
    void zoomAbout();
    void panIsLimited_data();
    void panIsLimited();
    void resetAndFit();
};

void TestZoomView::zoomAbout_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QSizeF>("video");
    QTest::addColumn<QList<double>>("steps"); // scales set in turn, about `point`
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("panX");
    QTest::addColumn<double>("panY");
    QTest::addColumn<bool>("pointStays"); // the picture's point under `point` stays there

    const QSizeF area(320, 240);
    const QSizeF video(640, 480); // fills the area at 1x
    QTest::newRow("centre, 2x") << area << video << QList<double>{2} << QPointF(160, 120) << 2.0
                                << 0.0 << 0.0 << true;
    QTest::newRow("top-left corner, 2x: the corner stays")
        << area << video << QList<double>{2} << QPointF(0, 0) << 2.0 << 0.25 << 0.25 << true;
    // At 1x the point (320, 240) is share 1 of the picture. At 4x the picture is 1280x960 and
    // centres at (-480, -360); to keep the corner under the point it must start at 320 - 1280 =
    // -960, so the pan is (-960 + 480) / 1280 = -0.375.
    QTest::newRow("bottom-right corner, 4x")
        << area << video << QList<double>{4} << QPointF(320, 240) << 4.0 << -0.375 << -0.375
        << true;
    // (80, 60) is share 0.25 at 1x. At 3x the picture is 960x720 and centres at (-320, -240);
    // keeping share 0.25 under x = 80 needs an origin of 80 - 240 = -160, so the pan is 160 / 960
    // = 1/6. The 2x step before it leaves the share unchanged.
    QTest::newRow("off-centre point, 2x then 3x")
        << area << video << QList<double>{2, 3} << QPointF(80, 60) << 3.0 << 1.0 / 6 << 1.0 / 6
        << true;
    QTest::newRow("above 8x: held at 8x")
        << area << video << QList<double>{20} << QPointF(160, 120) << 8.0 << 0.0 << 0.0 << true;
    // At 1x the picture just fills the area and cannot move, so the point cannot be held and
    // pointStays is false.
    QTest::newRow("below 1x: held at 1x, centred")
        << area << video << QList<double>{4, 0.25} << QPointF(10, 10) << 1.0 << 0.0 << 0.0 << false;
    QTest::newRow("back to 1x from a corner: centred again")
        << area << video << QList<double>{4, 1} << QPointF(0, 0) << 1.0 << 0.0 << 0.0 << true;
    // A wide picture in a tall area: black above and below at 1x.
    QTest::newRow("letterboxed, 2x at the top: height still smaller, stays centred")
        << QSizeF(300, 400) << QSizeF(1600, 900) << QList<double>{1.5} << QPointF(150, 0) << 1.5
        << 0.0 << 0.0 << false;
    // At 4x the picture is 1200x675 and covers the area. Holding the left edge at x = 0 against
    // the centred origin of (300 - 1200) / 2 = -450 gives a pan of 450 / 1200 = 0.375.
    QTest::newRow("letterboxed, 4x left edge: covers, left edge held")
        << QSizeF(300, 400) << QSizeF(1600, 900) << QList<double>{4} << QPointF(0, 200) << 4.0
        << 0.375 << 0.0 << true;
    // With no video size there is no picture to hold a point on, so only the scale changes and the
    // pan stays at zero.
    QTest::newRow("no video size yet: scale only")
        << area << QSizeF() << QList<double>{2} << QPointF(0, 0) << 2.0 << 0.0 << 0.0 << false;
    QTest::newRow("not a number: ignored") << area << video << QList<double>{std::nan("")}
                                           << QPointF(0, 0) << 1.0 << 0.0 << 0.0 << true;
}

void TestZoomView::zoomAbout()
{
    QFETCH(QSizeF, area);
    QFETCH(QSizeF, video);
    QFETCH(QList<double>, steps);
    QFETCH(QPointF, point);
    QFETCH(double, scale);
    QFETCH(double, panX);
    QFETCH(double, panY);
    QFETCH(bool, pointStays);

    ZoomView zoom;
    for (double step : steps) {
        const QPointF before = pictureShare(zoom, point, area, video);
        zoom.zoomTo(step, point, area, video);
        // With an empty video size pictureShare would divide by a zero width, so the check is
        // skipped.
        if (pointStays && !video.isEmpty()) {
            const QPointF after = pictureShare(zoom, point, area, video);
            QVERIFY2(near(before.x(), after.x()) && near(before.y(), after.y()),
                     qPrintable(QStringLiteral("moved from %1,%2 to %3,%4")
                                    .arg(before.x())
                                    .arg(before.y())
                                    .arg(after.x())
                                    .arg(after.y())));
        }
    }
    QVERIFY(near(zoom.scale(), scale));
    // zoom() is the base-2 logarithm of the scale: 0 at 1x, 1 at 2x, 3 at 8x.
    QVERIFY(near(zoom.zoom(), std::log2(scale)));
    QVERIFY2(near(zoom.panX(), panX), qPrintable(QString::number(zoom.panX())));
    QVERIFY2(near(zoom.panY(), panY), qPrintable(QString::number(zoom.panY())));
}

void TestZoomView::panIsLimited_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("drag");
    QTest::addColumn<double>("panX");
    QTest::addColumn<double>("panY");

    // 320x240 area, 4:3 picture: the limit is (scale - 1) / (2 scale) either way.
    QTest::newRow("1x: no pan") << 1.0 << QPointF(50, -50) << 0.0 << 0.0;
    // At 2x the picture is 640x480, so a drag of 64 and -48 pixels moves the pan by 64 / 640 = 0.1
    // and -48 / 480 = -0.1.
    QTest::newRow("2x, small drag") << 2.0 << QPointF(64, -48) << 0.1 << -0.1;
    QTest::newRow("2x, dragged far right and down: left and top edges held")
        << 2.0 << QPointF(5000, 5000) << 0.25 << 0.25;
    // The limit (8 - 1) / (2 * 8) = 7/16 keeps the right and bottom edges on the area's edges,
    // however far the drag goes.
    QTest::newRow("8x, dragged far left and up: right and bottom edges held")
        << 8.0 << QPointF(-1e9, -1e9) << -7.0 / 16 << -7.0 / 16;
    QTest::newRow("not a number: ignored") << 2.0 << QPointF(std::nan(""), 3) << 0.0 << 0.0;
}

void TestZoomView::panIsLimited()
{
    QFETCH(double, scale);
    QFETCH(QPointF, drag);
    QFETCH(double, panX);
    QFETCH(double, panY);

    const QSizeF area(320, 240);
    // The same 4:3 shape as the area, so the video fits at exactly 320x240 and both directions
    // share one limit.
    const QSizeF video(1920, 1440);
    ZoomView zoom;
    zoom.zoomTo(scale, QPointF(160, 120), area, video);
    zoom.panBy(drag, area, video);
    QVERIFY2(near(zoom.panX(), panX), qPrintable(QString::number(zoom.panX())));
    QVERIFY2(near(zoom.panY(), panY), qPrintable(QString::number(zoom.panY())));
    // The picture covers the area whatever the drag.
    const QPointF origin = pictureOrigin(zoom, area, video);
    const QSizeF zoomed = ZoomView::fitted(area, video) * zoom.scale();
    // The picture's left and top edges are at or before the area's, and its right and bottom edges
    // at or past it, so no black shows on any side.
    QVERIFY(origin.x() <= 1e-9 && origin.y() <= 1e-9);
    QVERIFY(origin.x() + zoomed.width() >= area.width() - 1e-9);
    QVERIFY(origin.y() + zoomed.height() >= area.height() - 1e-9);
}

void TestZoomView::resetAndFit()
{
    const QSizeF video(1920, 1080);
    ZoomView zoom;
    zoom.zoomTo(2, QPointF(0, 0), QSizeF(640, 360), video);
    // The 640x360 area fits the 16:9 video exactly; at 2x the picture is 1280x720, and holding the
    // corner at (0, 0) gives pans of 0.25.
    QVERIFY(near(zoom.panX(), 0.25) && near(zoom.panY(), 0.25) && !zoom.isReset());
    // The area changes shape (full screen on a taller screen): the picture now fits by its width
    // and is only a little taller than the area, so the pan up and down shrinks to what covers.
    zoom.fit(QSizeF(1000, 1080), video);
    QVERIFY(near(zoom.scale(), 2));
    QVERIFY(near(zoom.panX(), 0.25));
    // At 1000x1080 the picture fits by width at 1000x562.5, and at 2x it is 2000x1125. Across, the
    // limit (2000 - 1000) / 2 / 2000 = 0.25 keeps the pan; up and down only (1125 - 1080) / 2 =
    // 22.5 pixels are spare, which is 22.5 / 1125 = 45 / 2250 of the picture.
    QVERIFY2(near(zoom.panY(), (1125.0 - 1080) / 2250), qPrintable(QString::number(zoom.panY())));
    zoom.reset();
    QVERIFY(zoom.isReset());
    // After reset the zoom is 0, which is scale 1.
    QCOMPARE(zoom.zoom(), 0.0);
}

QTEST_APPLESS_MAIN(TestZoomView)
#include "test_zoomview.moc"

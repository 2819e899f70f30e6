// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/snapshot.h"
#include "playback/markslider.h"
#include "playback/mpvplayback.h"
#include "playback/snapshotflow.h"
#include "playback/transportbar.h"

#include "playbackfixture.h"
#include "support/modalhelper.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>

namespace {

using namespace playbacktest;

// Equal as far as the player keeps it (single precision).
bool near(double player, double ours)
{
    return std::abs(player - ours) < 1e-6;
}

// The picture at `seconds` of `clip` as ffmpeg decodes it, in RGB. The clips carry no colour
// space: like the player, SD is read as BT.601 and HD as BT.709.
QImage ffmpegFrame(const QString& clip, double seconds, bool hd, const QString& folder)
{
    const QString out = folder + QStringLiteral("/reference.png");
    const QString scale =
        QStringLiteral("scale=in_color_matrix=%1:flags=accurate_rnd+full_chroma_int")
            .arg(hd ? QStringLiteral("bt709") : QStringLiteral("bt601"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin", "-hide_banner", "-loglevel", "error", "-ss",
                                            QString::number(seconds, 'f', 3), "-i", clip,
                                            "-frames:v", "1", "-vf", scale, "-y", out});
    if (!ffmpeg.waitForFinished(kWaitMs) || ffmpeg.exitCode() != 0)
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

struct Difference
{
    double mean = 0;     // mean absolute difference per channel, 0 to 255
    double farShare = 0; // share of pixels with a channel more than 48 apart
};

Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    qint64 total = 0;
    qint64 far = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(la[x]) - qRed(lb[x]));
            const int dg = std::abs(qGreen(la[x]) - qGreen(lb[x]));
            const int db = std::abs(qBlue(la[x]) - qBlue(lb[x]));
            total += dr + dg + db;
            far += std::max({dr, dg, db}) > 48;
        }
    }
    const double pixels = double(a.width()) * a.height();
    d.mean = total / (3 * pixels);
    d.farShare = far / pixels;
    return d;
}

// Opens `path` paused, as the window does before Play, and goes to `seconds`.
bool openPausedAt(Area& area, const QByteArray& path, double seconds)
{
    area.widget.LoadFlag(false);
    area.widget.MediaFile(path);
    if (!area.frames.wait(kWaitMs))
        return false;
    Q_EMIT area.widget.transportBar()->seekRequested(seconds);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kWaitMs) {
        QTest::qWait(20);
        if (std::abs(area.widget.playerProperty("time-pos") - seconds) < 1e-6 &&
            area.widget.transportBar()->timeText().startsWith(QStringLiteral("0:01")))
            return true;
    }
    return false;
}

QToolButton* barButton(MpvPlayback& widget, const QString& name)
{
    for (auto* button : widget.transportBar()->findChildren<QToolButton*>())
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}

// The actions of the next context menu that opens, which is then closed again (or the one whose
// text is `choose` is chosen).
void readNextMenu(QStringList* texts, const QString& choose = {})
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, texts, choose] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll->deleteLater();
        poll->stop();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            texts->append(action->text());
            if (action->text() == choose)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    poll->start();
}

// A double click as the platform reports it: the events go through Qt's own double-click
// detection on their way to the widget under `pos` (of `widget`).
void doubleClick(QWidget* widget, QPoint pos)
{
    QWindow* window = widget->window()->windowHandle();
    QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(widget->mapToGlobal(pos)));
}

// A press and release at `global` in `window`, `after` milliseconds after the last mouse event
// of the test, with no movement of the pointer before it.
void clickAt(QWidget* window, QPoint global, int after)
{
    QWindow* handle = window->windowHandle();
    const QPointF local = handle->mapFromGlobal(QPointF(global));
    QTest::lastMouseTimestamp += after;
    qt_handleMouseEvent(handle, local, QPointF(global), Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, {}, QTest::lastMouseTimestamp);
    qt_handleMouseEvent(handle, local, QPointF(global), Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, {}, QTest::lastMouseTimestamp + 10);
    QTest::lastMouseTimestamp += 10;
    QApplication::processEvents();
}

} // namespace

class TestSnapshotZoom : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void snapshotIsTheRecordingsOwnPicture_data();
    void snapshotIsTheRecordingsOwnPicture();
    void snapshotOfTheLastPicture();
    void snapshotOfTheFileShownNotItsName();
    void burstOfSnapshots();
    void snapshotFailureLeavesNoFile_data();
    void snapshotFailureLeavesNoFile();
    void zoomKeptThroughPauseAndStepsResetByAnotherRecording();
    void fullScreenLeavesTheWindowAsItWas();
    void doubleClickOnThePictureOnly_data();
    void doubleClickOnThePictureOnly();
    void contextMenuAndExport();
    void clipMarks();
};

void TestSnapshotZoom::snapshotIsTheRecordingsOwnPicture_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("frameSeconds");

    QTest::newRow("320x240, shown as it is") << "h264-2s.mp4" << QSize(320, 240) << 0.04;
    QTest::newRow("3840x2160, shown scaled to full HD")
        << "h264-4k-2s.mp4" << QSize(3840, 2160) << 0.2;
}

void TestSnapshotZoom::snapshotIsTheRecordingsOwnPicture()
{
    QFETCH(QString, clip);
    QFETCH(QSize, size);
    QFETCH(double, frameSeconds);

    TempFolder folder;
    const QString pictures = folder.createFolder(QStringLiteral("pictures"));
    const QByteArray path = copyClip(folder, clip, QStringLiteral("261212-093012AR.hgd"));
    Area area;
    area.widget.setSnapshotFolder(pictures);
    QVERIFY(openPausedAt(area, path, 1.0));
    // Zoomed in: the snapshot is still the whole picture.
    area.widget.zoomBy(4, QPointF(10, 10));

    QSignalSpy saved(&area.widget, &MpvPlayback::snapshotSaved);
    QAbstractButton* button = barButton(area.widget, QStringLiteral("擷取畫面"));
    QVERIFY(button && button->isEnabled());
    QVERIFY(button->toolTip().contains(QStringLiteral("原始解析度")));
    button->click();
    QVERIFY(saved.wait(kWaitMs));
    const QString first = saved.at(0).at(0).toString();
    QCOMPARE(first, pictures + QStringLiteral("/261212-093012AR_00-01.000.png"));
    QVERIFY(area.widget.notice().contains(first));

    const QImage image(first);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.text(QStringLiteral("Source")), QFile::decodeName(path));
    QCOMPARE(image.text(QStringLiteral("Position")), QStringLiteral("00:01.000"));
    QCOMPARE(image.text(QStringLiteral("Recorded")), QStringLiteral("26/12/12 09:30:12"));

    const bool hd = size.height() > 576;
    const QImage reference = ffmpegFrame(dataFile(clip), 1.0, hd, folder.path());
    QCOMPARE(reference.size(), size);
    const Difference d = difference(image.convertToFormat(QImage::Format_RGB32), reference);
    // The picture before it is clearly further off: the comparison tells neighbours apart.
    const Difference before =
        difference(image.convertToFormat(QImage::Format_RGB32),
                   ffmpegFrame(dataFile(clip), 1.0 - frameSeconds, hd, folder.path()));
    qInfo("mean difference %.2f (the picture before: %.2f), pixels far apart %.3f%% (%.3f%%)",
          d.mean, before.mean, d.farShare * 100, before.farShare * 100);
    QVERIFY2(d.mean < 2.5, qPrintable(QString::number(d.mean)));
    QVERIFY2(before.mean > d.mean + 1, qPrintable(QString::number(before.mean)));

    // The same place again (key S): a new name, the first file untouched.
    QTest::keyClick(&area.widget, Qt::Key_S);
    QVERIFY(saved.wait(kWaitMs));
    QCOMPARE(saved.at(1).at(0).toString(),
             pictures + QStringLiteral("/261212-093012AR_00-01.000-2.png"));
    QCOMPARE(QDir(pictures).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QCOMPARE(QImage(first), image);
}

// At its end a recording is unloaded and its last picture stays: that picture is saved.
void TestSnapshotZoom::snapshotOfTheLastPicture()
{
    TempFolder folder;
    const QString pictures = folder.createFolder(QStringLiteral("pictures"));
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-093012AR.hgd"));
    Area area;
    area.widget.setSnapshotFolder(pictures);
    area.widget.PlaySpeed(4);
    area.open(path);
    QTRY_COMPARE_WITH_TIMEOUT(area.ended.count(), 1, kWaitMs);
    QVERIFY(!area.widget.frame().isNull());

    QSignalSpy saved(&area.widget, &MpvPlayback::snapshotSaved);
    area.widget.takeSnapshot();
    QVERIFY(saved.wait(kWaitMs));
    const QString file = saved.at(0).at(0).toString();
    // Named by the position shown at the end, the clip's length.
    QVERIFY2(file.endsWith(QStringLiteral("_00-02.000.png")), qPrintable(file));
    const QImage reference =
        ffmpegFrame(dataFile(QStringLiteral("h264-2s.mp4")), 1.96, false, folder.path());
    const Difference d = difference(QImage(file).convertToFormat(QImage::Format_RGB32), reference);
    QVERIFY2(d.mean < 2.5, qPrintable(QString::number(d.mean)));
}

// Another recording renamed over the name of the one shown: the snapshot is still the picture
// shown, read from the file playback holds, never opened again by its name.
void TestSnapshotZoom::snapshotOfTheFileShownNotItsName()
{
    TempFolder folder;
    const QString pictures = folder.createFolder(QStringLiteral("pictures"));
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-093012AR.hgd"));
    const QByteArray other =
        copyClip(folder, QStringLiteral("h264-4k-2s.mp4"), QStringLiteral("other.hgd"));
    Area area;
    area.widget.setSnapshotFolder(pictures);
    QVERIFY(openPausedAt(area, path, 1.0));
    QCOMPARE(::rename(other.constData(), path.constData()), 0);

    QSignalSpy saved(&area.widget, &MpvPlayback::snapshotSaved);
    area.widget.takeSnapshot();
    QVERIFY(saved.wait(kWaitMs));
    const QImage image(saved.at(0).at(0).toString());
    QCOMPARE(image.size(), QSize(320, 240)); // not the 3840x2160 of the file renamed over it
    const QImage reference =
        ffmpegFrame(dataFile(QStringLiteral("h264-2s.mp4")), 1.0, false, folder.path());
    const Difference d = difference(image.convertToFormat(QImage::Format_RGB32), reference);
    QVERIFY2(d.mean < 2.5, qPrintable(QString::number(d.mean)));
}

// Snapshots asked for faster than they are saved wait their turn, in order; past the limit each
// one is refused with a notice. None goes missing.
void TestSnapshotZoom::burstOfSnapshots()
{
    TempFolder folder;
    const QString pictures = folder.createFolder(QStringLiteral("pictures"));
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-093012AR.hgd"));
    Area area;
    area.widget.setSnapshotFolder(pictures);
    QVERIFY(openPausedAt(area, path, 1.0));

    QSignalSpy saved(&area.widget, &MpvPlayback::snapshotSaved);
    QSignalSpy failed(&area.widget, &MpvPlayback::snapshotFailed);
    // One under way, kMaxWaiting waiting, the rest refused.
    const int asked = int(SnapshotFlow::kMaxWaiting) + 8;
    for (int i = 0; i < asked; ++i)
        QTest::keyClick(&area.widget, Qt::Key_S);
    const int taken = int(SnapshotFlow::kMaxWaiting) + 1;
    QCOMPARE(failed.count(), asked - taken);
    for (const QList<QVariant>& refusal : failed)
        QCOMPARE(refusal.at(0).toString(), snapshot::tooManyText());
    QCOMPARE(area.widget.notice(), snapshot::tooManyText());
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), taken, taken * kWaitMs);
    QCOMPARE(failed.count(), asked - taken);
    for (int i = 0; i < taken; ++i) {
        const QString suffix = i == 0 ? QString() : QStringLiteral("-%1").arg(i + 1);
        QCOMPARE(saved.at(i).at(0).toString(),
                 pictures + QStringLiteral("/261212-093012AR_00-01.000%1.png").arg(suffix));
    }
    QCOMPARE(QDir(pictures).entryList(QDir::Files | QDir::Hidden).size(), taken);
}

void TestSnapshotZoom::snapshotFailureLeavesNoFile_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder without write permission") << false << "沒有權限";
    QTest::newRow("folder removed") << true << "找不到";
}

void TestSnapshotZoom::snapshotFailureLeavesNoFile()
{
    QFETCH(bool, missing);
    QFETCH(QString, reason);

    TempFolder folder;
    folder.openToOthers();
    const QString pictures = folder.createFolder(QStringLiteral("pictures"));
    QCOMPARE(::chmod(QFile::encodeName(pictures).constData(), 0555), 0);
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-093012AR.hgd"));
    QCOMPARE(::chmod(path.constData(), 0644), 0);
    Area area;
    area.widget.setSnapshotFolder(missing ? folder.filePath(QStringLiteral("gone")) : pictures);
    QVERIFY(openPausedAt(area, path, 1.0));

    QSignalSpy failed(&area.widget, &MpvPlayback::snapshotFailed);
    modal::MessageBoxCollector boxes;
    {
        // As an operator: root would write anyway.
        const Unprivileged unprivileged;
        area.widget.takeSnapshot();
        QVERIFY(failed.wait(kWaitMs));
    }
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY2(boxes.texts().at(0).contains(reason), qPrintable(boxes.texts().at(0)));
    QVERIFY(area.widget.notice().isEmpty());
    QCOMPARE(::chmod(QFile::encodeName(pictures).constData(), 0755), 0);
    QVERIFY(
        QDir(pictures).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TestSnapshotZoom::zoomKeptThroughPauseAndStepsResetByAnotherRecording()
{
    TempFolder folder;
    const QByteArray first =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("261212-093012AR.hgd"));
    const QByteArray second =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-094500AR.hgd"));
    Area area;
    area.open(first);
    QVERIFY(area.frames.wait(kWaitMs));
    QTest::keyClick(&area.widget, Qt::Key_Space); // pause
    QTRY_VERIFY_WITH_TIMEOUT(!area.widget.isPlaying(), kWaitMs);
    QTest::qWait(200);
    const QImage whole = area.widget.frame();

    // Two wheel notches about the top-left corner of the picture, then a drag to the left.
    QWidget* screen = area.widget.transportBar()->parentWidget();
    QWheelEvent wheel(QPointF(0, 0), screen->mapToGlobal(QPointF(0, 0)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(screen, &wheel);
    const double cornerPan = (std::sqrt(2.0) - 1) / (2 * std::sqrt(2.0)); // the left edge held
    QCOMPARE(area.widget.zoom().scale(), std::sqrt(2.0));
    QCOMPARE(area.widget.zoom().panX(), cornerPan);
    QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(screen, QPoint(60, 100));
    QTest::mouseRelease(screen, Qt::LeftButton, {}, QPoint(60, 100));
    const double zoom = area.widget.zoom().zoom();
    const double panX = area.widget.zoom().panX();
    const double panY = area.widget.zoom().panY();
    QCOMPARE(zoom, 0.5);
    QVERIFY(panX > 0 && panX < cornerPan);
    QTRY_VERIFY_WITH_TIMEOUT(near(area.widget.playerProperty("video-zoom"), zoom), kWaitMs);
    // The player keeps the pan in single precision.
    QTRY_VERIFY_WITH_TIMEOUT(near(area.widget.playerProperty("video-pan-x"), panX), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(near(area.widget.playerProperty("video-pan-y"), panY), kWaitMs);
    // The picture drawn is the zoomed one.
    QTRY_VERIFY_WITH_TIMEOUT(area.widget.frame() != whole, kWaitMs);

    // Frame steps and a seek keep it, paused or playing.
    QTest::keyClick(&area.widget, Qt::Key_Period);
    QTest::keyClick(&area.widget, Qt::Key_Period);
    QTest::keyClick(&area.widget, Qt::Key_Comma);
    QTest::keyClick(&area.widget, Qt::Key_Right);
    QTest::keyClick(&area.widget, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(area.widget.isPlaying(), kWaitMs);
    QVERIFY(area.frames.wait(kWaitMs));
    QTest::keyClick(&area.widget, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(!area.widget.isPlaying(), kWaitMs);
    QCOMPARE(area.widget.playerProperty("video-zoom"), zoom);
    QVERIFY(near(area.widget.playerProperty("video-pan-x"), panX));
    QVERIFY(near(area.widget.playerProperty("video-pan-y"), panY));

    // "-" and "+" step about the centre; another recording goes back to 1x.
    QTest::keyClick(&area.widget, Qt::Key_Minus);
    QCOMPARE(area.widget.zoom().zoom(), 0.25);
    area.open(second);
    QVERIFY(area.widget.zoom().isReset());
    // The three properties are set by separate asynchronous requests: wait for each.
    QTRY_VERIFY_WITH_TIMEOUT(near(area.widget.playerProperty("video-zoom"), 0.0), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(area.widget.playerProperty("video-pan-x"), 0.0, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(area.widget.playerProperty("video-pan-y"), 0.0, kWaitMs);

    // Zooming out past 1x and in past 8x stops there; "0" resets.
    QVERIFY(area.frames.wait(kWaitMs));
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&area.widget, Qt::Key_Plus);
    QCOMPARE(area.widget.zoom().scale(), 8.0);
    QTRY_VERIFY_WITH_TIMEOUT(near(area.widget.playerProperty("video-zoom"), 3.0), kWaitMs);
    QTest::keyClick(&area.widget, Qt::Key_0);
    QTRY_VERIFY_WITH_TIMEOUT(near(area.widget.playerProperty("video-zoom"), 0.0), kWaitMs);
}

// The area sits in a window among other controls at fixed places, as in the main window. Full
// screen and back leaves every control where it was, the area included, and the window unresized.
void TestSnapshotZoom::fullScreenLeavesTheWindowAsItWas()
{
    TempFolder folder;
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("261212-093012AR.hgd"));
    EngineLocale locale;
    QWidget host;
    host.resize(540, 360);
    auto* list = new QLineEdit(&host);
    list->setGeometry(8, 8, 160, 24);
    auto* button = new QPushButton(QStringLiteral("參數檔載入"), &host);
    button->setGeometry(8, 40, 100, 28);
    auto* area = new MpvPlayback(QByteArrayLiteral("null"), &host);
    area->setGeometry(191, 96, 329, 288 - 40);
    auto* label = new QLabel(QStringLiteral("速度"), &host);
    label->setGeometry(191, 60, 60, 20);
    QWidget::setTabOrder(list, button);
    QWidget::setTabOrder(button, area);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy frames(area, &MpvPlayback::frameRendered);
    area->MediaFile(path);
    area->Play();
    QVERIFY(frames.wait(kWaitMs));

    const auto layout = [&host] {
        QStringList out;
        for (QWidget* child : host.findChildren<QWidget*>())
            out << QStringLiteral("%1 %2,%3 %4x%5 %6")
                       .arg(QString::fromLatin1(child->metaObject()->className()))
                       .arg(child->x())
                       .arg(child->y())
                       .arg(child->width())
                       .arg(child->height())
                       .arg(child->isVisible());
        QWidget* w = &host;
        do {
            w = w->nextInFocusChain();
            if (w->focusPolicy() != Qt::NoFocus)
                out << QStringLiteral("focus %1")
                           .arg(QString::fromLatin1(w->metaObject()->className()));
        } while (w != &host);
        return out;
    };
    const QStringList before = layout();
    const QSize hostSize = host.size();

    int resizes = 0;
    QObject counter;
    struct Filter : QObject
    {
        int* count;
        bool eventFilter(QObject*, QEvent* e) override
        {
            *count += e->type() == QEvent::Resize;
            return false;
        }
    } filter;
    filter.count = &resizes;
    host.installEventFilter(&filter);
    area->installEventFilter(&filter);

    QWidget* screen = area->transportBar()->parentWidget();
    for (const QString& how : {QStringLiteral("key"), QStringLiteral("double-click")}) {
        if (how == QLatin1String("key")) {
            area->setFocus();
            QTest::keyClick(area, Qt::Key_F);
        } else {
            doubleClick(screen, QPoint(50, 50));
        }
        QVERIFY(area->isFullScreen());
        QWidget* window = area->fullScreenWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->windowState() & Qt::WindowFullScreen);
        QCOMPARE(screen->window(), window);
        QTRY_COMPARE_WITH_TIMEOUT(screen->size(), window->size(), kWaitMs);
        QVERIFY(frames.wait(kWaitMs)); // the picture goes on in full screen
        if (how == QLatin1String("key"))
            QTest::keyClick(window, Qt::Key_Escape);
        else
            doubleClick(screen, QPoint(50, 50));
        QVERIFY(!area->isFullScreen());
        QCOMPARE(screen->parentWidget(), area);
        QCOMPARE(screen->geometry(), area->rect());
        QCOMPARE(layout(), before);
        QCOMPARE(host.size(), hostSize);
        QCOMPARE(resizes, 0);
    }
    // F in full screen returns as well.
    area->setFocus();
    QTest::keyClick(area, Qt::Key_F);
    QVERIFY(area->isFullScreen());
    QTest::keyClick(area->fullScreenWindow(), Qt::Key_F);
    QVERIFY(!area->isFullScreen());
    QCOMPARE(layout(), before);
}

// Full screen comes with a double click on the picture, by the platform's interval and
// distance, never with two single clicks a moment apart: not when the first press was in
// another window (a menu item, say, at the same place of the screen), which Qt 6.4 takes for the
// first half of a double click, nor when the presses are too far apart in time or place.
void TestSnapshotZoom::doubleClickOnThePictureOnly_data()
{
    QTest::addColumn<QString>("first"); // where the first press goes: "picture" or "window"
    QTest::addColumn<int>("after");     // milliseconds from the first press to the second
    QTest::addColumn<QPoint>("moved");  // from the first press to the second
    QTest::addColumn<bool>("fullScreen");
    const int interval = QApplication::doubleClickInterval();
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    QTest::newRow("double click") << "picture" << interval / 4 << QPoint(1, 1) << true;
    QTest::newRow("first press in another window") << "window" << interval / 4 << QPoint() << false;
    QTest::newRow("a moment apart") << "picture" << interval + 100 << QPoint() << false;
    QTest::newRow("far apart") << "picture" << interval / 4 << QPoint(distance + 20, 0) << false;
}

void TestSnapshotZoom::doubleClickOnThePictureOnly()
{
    QFETCH(QString, first);
    QFETCH(int, after);
    QFETCH(QPoint, moved);
    QFETCH(bool, fullScreen);
    Area area;
    QVERIFY(QTest::qWaitForWindowExposed(&area.widget));
    QWidget* screen = area.widget.transportBar()->parentWidget();
    const QPoint at = screen->mapToGlobal(QPoint(60, 60));
    QVERIFY(area.widget.childAt(area.widget.mapFromGlobal(at)) == screen);

    // The other window lies over the same place of the screen, as a menu item would.
    QWidget other(nullptr, Qt::FramelessWindowHint);
    other.setGeometry(QRect(at - QPoint(20, 20), QSize(40, 40)));
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    clickAt(first == QLatin1String("window") ? &other : &area.widget, at, 1000);
    clickAt(&area.widget, at + moved, after);
    QCOMPARE(area.widget.isFullScreen(), fullScreen);
    if (fullScreen)
        return;
    // The picture still takes a double click afterwards.
    doubleClick(screen, QPoint(60, 60));
    QVERIFY(area.widget.isFullScreen());
    area.widget.setFullScreen(false);
}

void TestSnapshotZoom::contextMenuAndExport()
{
    TempFolder folder;
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-093012AR.hgd"));
    Area area;
    QSignalSpy exports(&area.widget, &MediaPlayBack::exportRequested);
    QWidget* screen = area.widget.transportBar()->parentWidget();
    auto openMenu = [screen] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40),
                                screen->mapToGlobal(QPoint(40, 40)));
        QApplication::sendEvent(screen, &event);
    };

    QStringList texts;
    readNextMenu(&texts);
    openMenu();
    QCOMPARE(texts, (QStringList{"擷取畫面", "全螢幕", "放大", "縮小", "還原縮放", "匯出本檔…",
                                 "匯出片段…"}));

    area.open(path);
    QVERIFY(area.frames.wait(kWaitMs));
    texts.clear();
    readNextMenu(&texts, QStringLiteral("放大"));
    openMenu();
    QTRY_VERIFY_WITH_TIMEOUT(near(area.widget.zoom().zoom(), 0.25), kWaitMs);
    texts.clear();
    readNextMenu(&texts, QStringLiteral("匯出本檔…"));
    openMenu();
    QTRY_COMPARE_WITH_TIMEOUT(exports.count(), 1, kWaitMs);

    QAbstractButton* button = barButton(area.widget, QStringLiteral("匯出本檔…"));
    QVERIFY(button && button->isEnabled());
    QCOMPARE(button->toolTip(), QStringLiteral("匯出本檔…"));
    button->click();
    QCOMPARE(exports.count(), 2);
}

// The in and out marks: set at the position shown by the keys I and O or the bar's buttons, shown
// on the slider, an out mark before the in mark refused with a message, cleared by another
// recording; "匯出片段…" in the bar's export menu and in the context menu asks for the clip.
void TestSnapshotZoom::clipMarks()
{
    TempFolder folder;
    const QByteArray path =
        copyClip(folder, QStringLiteral("h264-8s.mkv"), QStringLiteral("261212-093012AR.hgd"));
    const QByteArray other =
        copyClip(folder, QStringLiteral("h264-2s.mp4"), QStringLiteral("261212-094000AR.hgd"));
    Area area;
    QSignalSpy clips(&area.widget, &MediaPlayBack::clipExportRequested);
    TransportBar* bar = area.widget.transportBar();
    auto* slider = bar->findChild<MarkSlider*>();
    QAbstractButton* inButton = barButton(area.widget, QStringLiteral("入點"));
    QAbstractButton* outButton = barButton(area.widget, QStringLiteral("出點"));
    QVERIFY(slider && inButton && outButton);
    QVERIFY(!inButton->isEnabled() && !outButton->isEnabled());
    QAction* clipAction = nullptr;
    for (QAction* action : barButton(area.widget, QStringLiteral("匯出本檔…"))->menu()->actions())
        if (action->text() == QStringLiteral("匯出片段…"))
            clipAction = action;
    QVERIFY(clipAction && !clipAction->isEnabled());
    auto seekTo = [&](double seconds) {
        Q_EMIT bar->seekRequested(seconds);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(slider->value() - seconds * 1000) < 1, kWaitMs);
    };

    area.open(path);
    QVERIFY(area.frames.wait(kWaitMs));
    area.widget.setFocus();
    QTest::keyClick(&area.widget, Qt::Key_Space); // paused
    QTRY_VERIFY_WITH_TIMEOUT(!area.widget.isPlaying(), kWaitMs);
    seekTo(2);
    QTest::keyClick(&area.widget, Qt::Key_I);
    QCOMPARE(area.widget.marks().in(), std::optional<double>(2));
    QCOMPARE(slider->inMark(), std::optional<int>(2000));
    QVERIFY(!clipAction->isEnabled());
    seekTo(5);
    outButton->click();
    QCOMPARE(area.widget.marks().out(), std::optional<double>(5));
    QCOMPARE(slider->outMark(), std::optional<int>(5000));
    QVERIFY(clipAction->isEnabled());

    // Out before in: refused with a message, the marks stay.
    {
        modal::MessageBoxCollector boxes;
        seekTo(1);
        QTest::keyClick(&area.widget, Qt::Key_O);
        QCOMPARE(boxes.texts(), QStringList{"出點不能在入點之前。"});
        seekTo(6);
        inButton->click();
        QCOMPARE(boxes.texts().size(), 2);
    }
    QCOMPARE(area.widget.marks().in(), std::optional<double>(2));
    QCOMPARE(area.widget.marks().out(), std::optional<double>(5));

    // Both menus ask for the clip of this recording between the marks.
    clipAction->trigger();
    QCOMPARE(clips.count(), 1);
    QCOMPARE(clips.at(0), (QVariantList{path, 2.0, 5.0}));
    QWidget* screen = bar->parentWidget();
    QStringList texts;
    readNextMenu(&texts, QStringLiteral("匯出片段…"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40),
                            screen->mapToGlobal(QPoint(40, 40)));
    QApplication::sendEvent(screen, &event);
    QTRY_COMPARE_WITH_TIMEOUT(clips.count(), 2, kWaitMs);
    QCOMPARE(clips.at(1), (QVariantList{path, 2.0, 5.0}));

    // Stopped and played again, the recording keeps its marks; another one clears them.
    area.widget.Stop();
    area.open(path);
    QCOMPARE(area.widget.marks().in(), std::optional<double>(2));
    area.open(other);
    QVERIFY(!area.widget.marks().in() && !area.widget.marks().out());
    QCOMPARE(slider->inMark(), std::nullopt);
    QCOMPARE(slider->outMark(), std::nullopt);
    QVERIFY(!clipAction->isEnabled());
}

QTEST_MAIN(TestSnapshotZoom)
#include "test_snapshotzoom.moc"

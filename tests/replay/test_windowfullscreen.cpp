// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/programstate.h"
#include "playback/mpvplayback.h"
#include "replay/replay.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <clocale>

// The main window with the real playback area: what the area does in full screen leaves the
// window exactly as it was.
class TestWindowFullScreen : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fullScreenLeavesTheWindowAsItWas();
    void closingTheWindowInFullScreenEndsTheProgram_data();
    void closingTheWindowInFullScreenEndsTheProgram();
};

namespace {

// Counts the resize events of the objects it watches.
struct ResizeCounter : QObject
{
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Resize;
        return false;
    }
};

} // namespace

void TestWindowFullScreen::fullScreenLeavesTheWindowAsItWas()
{
    std::setlocale(LC_NUMERIC, "C"); // the player starts in no other
    TempFolder folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    ProgramState state;
    ReplayServices services;
    auto* area = new MpvPlayback(QByteArrayLiteral("null"));
    services.playback = area;
    Replay window(state, services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Every control of the window, the area's own parts aside: name, place, size, visibility.
    const auto controls = [&window, area] {
        QStringList out;
        for (QWidget* child : window.findChildren<QWidget*>()) {
            if (area->isAncestorOf(child))
                continue;
            out << QStringLiteral("%1 %2,%3 %4x%5 %6")
                       .arg(child->objectName())
                       .arg(child->x())
                       .arg(child->y())
                       .arg(child->width())
                       .arg(child->height())
                       .arg(child->isVisible());
        }
        return out;
    };
    const QStringList before = controls();
    const QRect windowGeometry = window.geometry();
    ResizeCounter resizes;
    window.installEventFilter(&resizes);
    area->installEventFilter(&resizes);

    area->setFocus();
    QTest::keyClick(area, Qt::Key_F);
    QVERIFY(area->isFullScreen());
    QVERIFY(QTest::qWaitForWindowExposed(area->fullScreenWindow()));
    QCOMPARE(area->fullScreenWindow()->geometry(), area->screen()->geometry());
    QCOMPARE(controls(), before); // the window behind stays as it was
    QTest::keyClick(area->fullScreenWindow(), Qt::Key_Escape);
    QVERIFY(!area->isFullScreen());

    QCOMPARE(controls(), before);
    QCOMPARE(window.geometry(), windowGeometry);
    QCOMPARE(resizes.count, 0); // Form_Resize had nothing to do
    QCOMPARE(area->objectName(), QStringLiteral("MediaPlayBack1"));
    QCOMPARE(area->parentWidget(), &window);
    QDir::setCurrent(previous);
}

// Closing the main window ends the program, also while the picture is in full screen, however
// the window is closed: the full-screen window never keeps the program running, and it goes with
// the main window.
void TestWindowFullScreen::closingTheWindowInFullScreenEndsTheProgram_data()
{
    QTest::addColumn<bool>("byWindowManager"); // a close request, or the program's own close()
    QTest::newRow("close()") << false;
    QTest::newRow("close request") << true;
}

void TestWindowFullScreen::closingTheWindowInFullScreenEndsTheProgram()
{
    QFETCH(bool, byWindowManager);
    std::setlocale(LC_NUMERIC, "C");
    TempFolder folder;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    ProgramState state;
    ReplayServices services;
    auto* area = new MpvPlayback(QByteArrayLiteral("null"));
    services.playback = area;
    Replay window(state, services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    area->setFocus();
    QTest::keyClick(area, Qt::Key_F);
    QVERIFY(area->isFullScreen());
    const QPointer<QWidget> fullScreen = area->fullScreenWindow();
    QVERIFY(QTest::qWaitForWindowExposed(fullScreen));

    bool ended = false;
    QTimer::singleShot(0, &window, [&] {
        if (byWindowManager) {
            QCloseEvent request; // what a window manager's close request becomes
            QApplication::sendEvent(window.windowHandle(), &request);
        } else {
            window.close();
        }
    });
    QTimer::singleShot(10000, &window, [&] { QApplication::exit(1); }); // a program left running
    ended = QApplication::exec() == 0;
    QVERIFY2(ended, "the program went on running after its main window was closed");
    QVERIFY(!window.isVisible());
    QVERIFY(!fullScreen || !fullScreen->isVisible());
    QVERIFY(!area->isFullScreen());
    QDir::setCurrent(previous);
}

QTEST_MAIN(TestWindowFullScreen)
#include "test_windowfullscreen.moc"

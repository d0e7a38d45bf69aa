/*
 * Drives ImageButton, TabButton, TextButton and WindowDragger with synthetic pointer events, then
 * checks the state each one reports and pixels sampled from a grab of the rendered widget. The
 * helpers below deliver raw Enter and Leave events and read one pixel from that grab. Each test
 * builds its own widgets on the stack, so no state passes from one test to the next.
 */
#include "gui/widgets/imagebutton.h"
#include "gui/widgets/tabbutton.h"
#include "gui/widgets/textbutton.h"
#include "gui/widgets/windowdragger.h"

#include <QApplication>
#include <QImage>
#include <QtTest>

namespace {
// Sends the event directly to the widget, so the hover state changes without moving a real cursor
// or showing a window.
void enter(QWidget *w)
{
    QEvent e(QEvent::Enter);
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The point is in the widget's own coordinates, and the grab includes child widgets, which lets a
// parent grab show a child's fill.
QColor pixel(QWidget *w, QPoint at)
{
    return QColor(w->grab().toImage().pixel(at));
}
} // namespace

class ButtonsTest : public QObject
{
    Q_OBJECT
private slots:
    void imageButtonFollowsPointer()
    {
        ImageButton button;
        button.resize(40, 40);
        // Plain until styled: pointer events change nothing.
        enter(&button);
        QTest::mousePress(&button, Qt::LeftButton);
        QTest::mouseRelease(&button, Qt::LeftButton);
        // Before any colours are set, the button stays Plain even after enter, press and release.
        QCOMPARE(button.paintState(), int(ImageButton::Plain));

        button.setBackgroundColors(QColor("#313541"), QColor("#E84F4F"), QColor("#C64141"));
        QCOMPARE(button.paintState(), int(ImageButton::Normal));

        // The steps run in order, and each expected value depends on the state the previous step
        // left behind. The right press keeps Hover, so only the left button reaches Pressed.
        const struct
        {
            const char *step;
            std::function<void()> act;
            int state;
            QColor fill;
        } steps[] = {
            {"enter", [&] { enter(&button); }, ImageButton::Hover, QColor("#E84F4F")},
            {"press", [&] { QTest::mousePress(&button, Qt::LeftButton); }, ImageButton::Pressed,
             QColor("#C64141")},
            {"release", [&] { QTest::mouseRelease(&button, Qt::LeftButton); }, ImageButton::Hover,
             QColor("#E84F4F")},
            {"right press", [&] { QTest::mousePress(&button, Qt::RightButton); },
             ImageButton::Hover, QColor("#E84F4F")},
            {"leave", [&] { leave(&button); }, ImageButton::Normal, QColor("#313541")},
        };
        for (const auto &s : steps) {
            s.act();
            QVERIFY2(button.paintState() == s.state, s.step);
            // The point (20, 20) is the centre of the 40x40 button.
            QVERIFY2(pixel(&button, {20, 20}) == s.fill, s.step);
        }
    }

    void blackMeansNoFill()
    {
        QWidget parent;
        parent.setStyleSheet("background-color:#00FF00;");
        parent.resize(60, 60);
        ImageButton button(&parent);
        button.setGeometry(10, 10, 40, 40);
        button.setBackgroundColors(QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0));
        // The button sits at (10, 10), so the parent's point (30, 30) is the button's centre. With
        // every colour black, the parent's green still shows there.
        QCOMPARE(pixel(&parent, {30, 30}), QColor("#00FF00"));
    }

    void selectedTabKeepsPressedLook()
    {
        TabButton tab;
        tab.resize(96, 90);
        tab.setText("tab");
        tab.setBackgroundColors(QColor("#313541"), QColor("#E84F4F"), QColor("#E84F4F"));
        tab.setTextColors(QColor("#9F9FA1"), Qt::white, Qt::white);
        QCOMPARE(tab.shownState(), int(ImageButton::Normal));
        QCOMPARE(pixel(&tab, {2, 2}), QColor("#313541"));

        tab.setSelected(true);
        enter(&tab);
        leave(&tab);
        // After leave, paintState follows the pointer back to Normal, while shownState still
        // reports Pressed because the tab is selected.
        QCOMPARE(tab.paintState(), int(ImageButton::Normal));
        QCOMPARE(tab.shownState(), int(ImageButton::Pressed));
        QCOMPARE(pixel(&tab, {2, 2}), QColor("#E84F4F"));

        tab.setSelected(false);
        QCOMPARE(pixel(&tab, {2, 2}), QColor("#313541"));
    }

    void textButtonColours()
    {
        TextButton button;
        button.resize(100, 30);
        button.setText("connect");
        QCOMPARE(button.paintState(), int(ImageButton::Normal));
        // Rows 0 and 4 are checked apart because they take different colours as the state changes.
        QCOMPARE(pixel(&button, {50, 4}), QColor("#FFFFFF"));
        QCOMPARE(pixel(&button, {50, 0}), QColor("#9F9FA1"));
        enter(&button);
        QCOMPARE(pixel(&button, {50, 4}), QColor("#F3A7A7"));
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(pixel(&button, {50, 0}), QColor("#E84F4F"));
        QTest::mouseRelease(&button, Qt::LeftButton);
        leave(&button);

        button.setEnabled(false);
        QCOMPARE(pixel(&button, {50, 0}), QColor("#E1E1E1"));
        QCOMPARE(pixel(&button, {50, 4}), QColor("#FFFFFF"));
    }

    void dragNeedsMoreThanTwentyPixels()
    {
        QWidget window;
        window.move(300, 300);
        const QPoint start = window.pos();
        WindowDragger dragger;

        // The move to (120, 80) is an offset of (20, -20). Its straight-line length is over 20,
        // yet no drag starts, so the threshold is not on that length.
        dragger.press({100, 100});
        dragger.move(&window, {120, 80});
        QCOMPARE(window.pos(), start);
        QVERIFY(!dragger.isDragging());

        dragger.move(&window, {121, 100});
        QVERIFY(dragger.isDragging());
        // Once dragging starts, the window moves by the whole offset from the press point, here
        // 21.
        QCOMPARE(window.pos(), start + QPoint(21, 0));
        // Once dragging, small steps move too.
        dragger.move(&window, {124, 102});
        QCOMPARE(window.pos(), start + QPoint(24, 2));
        // The release still applies its final offset of (30, 2) before dragging ends.
        dragger.release(&window, {130, 102});
        QCOMPARE(window.pos(), start + QPoint(30, 2));
        QVERIFY(!dragger.isDragging());

        // After a release the stored position is cleared: moves do nothing.
        dragger.move(&window, {500, 500});
        QCOMPARE(window.pos(), start + QPoint(30, 2));
    }
};

// Creates the application object and runs each private slot as a test.
QTEST_MAIN(ButtonsTest)
#include "tst_buttons.moc"

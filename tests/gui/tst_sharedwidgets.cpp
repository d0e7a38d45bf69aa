/*
 * Checks shared widgets by what they draw and signal. SearchButton sits inside a QLineEdit, with
 * its size, margins, placeholder, search signal and state images. AppTypeListItem is checked in
 * its plain and highlighted painting, and TvlistDialog in its handling of Enter in the address
 * field. Paint checks sample single pixels of grabbed images or count dark pixels, so they do not
 * depend on the exact font or text position.
 */
#include "gui/dialogs/tvlistdialog.h"
#include "gui/widgets/apptypelistitem.h"
#include "gui/widgets/searchbutton.h"
#include "gui/widgets/textbutton.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// An 8×8 image of one colour stays that colour however it is scaled, so one sampled pixel shows
// which image was drawn.
QString solidImage(const QTemporaryDir &dir, const char *name, const QColor &color)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

// Dark pixels (text) in the columns [from, to) of the image.
int darkPixels(const QImage &image, int from, int to)
{
    // The threshold 100 is on qGray's 0–255 scale, so pale backgrounds such as #F2F2F2 (gray 242)
    // count as none and text strokes count.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = from; x < to; ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++n;
    return n;
}
} // namespace

class SharedWidgetsTest : public QObject
{
    Q_OBJECT
private slots:
    void searchButtonSitsInsideItsField()
    {
        QLineEdit field;
        field.setPlaceholderText("old");
        field.setText("start");
        // The side is the field's height hint before the button came.
        const int side = field.sizeHint().height();
        // The field is exactly one hint high, so the button's square side matches the field
        // height.
        field.resize(240, side);
        auto *button = new SearchButton("搜索文件", &field);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));

        // QRect::right() is inclusive, so width() - 1 means the button touches the field's right
        // edge.
        QCOMPARE(button->size(), QSize(side, side));
        QCOMPARE(button->geometry().right(), field.width() - 1);
        // The right text margin equals the button side, so typed text stops before the button; top
        // and bottom get 1 pixel.
        QCOMPARE(field.textMargins(), QMargins(0, 1, side, 1));
        QCOMPARE(field.placeholderText(), QString("搜索文件"));
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        // lastSearch starts as the field's text when the button was made.
        QCOMPARE(button->lastSearch(), QString("start"));

        QLineEdit other;
        other.setPlaceholderText("kept");
        // A null placeholder argument leaves the field's own placeholder untouched.
        SearchButton quiet(QString(), &other);
        QCOMPARE(other.placeholderText(), QString("kept"));
    }

    void searchButtonSearchesForTheFieldText()
    {
        QLineEdit field;
        auto *button = new SearchButton(QString(), &field);
        QSignalSpy spy(button, &SearchButton::search);
        // Includes an empty text and non-ASCII text with a space; each is emitted and remembered
        // unchanged.
        const QStringList texts{"movie", "", "电视 2018"};
        for (const QString &text : texts) {
            field.setText(text);
            QTest::mouseClick(button, Qt::LeftButton);
            // takeFirst empties the spy each round, so the Enter check below counts only its own
            // emission.
            QCOMPARE(spy.takeFirst().at(0).toString(), text);
            QCOMPARE(button->lastSearch(), text);
        }
        // Enter reaches the button only through this connection to clickToSearch.
        connect(&field, &QLineEdit::returnPressed, button, &SearchButton::clickToSearch);
        field.setText("enter");
        QTest::keyClick(&field, Qt::Key_Return);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.takeFirst().at(0).toString(), QString("enter"));
    }

    void searchButtonDrawsTheImageOfItsState()
    {
        QTemporaryDir dir;
        QLineEdit field;
        // The blue background tells the field apart from the green and red button images.
        field.setStyleSheet("background-color:#0000FF;");
        field.resize(200, 30);
        auto *button = new SearchButton(QString(), &field);
        // The normal and pressed images are green and the hover image is red, so only the Enter
        // event changes the sampled colour.
        button->setImages(solidImage(dir, "n.png", Qt::green), solidImage(dir, "h.png", Qt::red),
                          solidImage(dir, "p.png", Qt::green));
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // The button's centre is sampled in the field's grab, where the button is painted as a
        // child.
        const QPoint centre = button->geometry().center();
        QCOMPARE(QColor(field.grab().toImage().pixel(centre)), QColor(Qt::green));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        QCOMPARE(QColor(field.grab().toImage().pixel(centre)), QColor(Qt::red));
        // Left of the button the field's own background shows.
        QCOMPARE(QColor(field.grab().toImage().pixel(5, 15)), QColor("#0000FF"));
    }

    void typeListRowHighlights()
    {
        AppTypeListItem item("all applications");
        item.resize(180, 36);
        QCOMPARE(item.text(), QString("all applications"));
        QCOMPARE(item.paintState(), int(AppTypeListItem::Normal));

        QImage plain = item.grab().toImage();
        QCOMPARE(QColor(plain.pixel(1, 1)), QColor("#F2F2F2"));
        QCOMPARE(QColor(plain.pixel(170, 1)), QColor("#F2F2F2"));
        // No dark pixels in the first 10 columns: text starts at x 10 or later.
        QCOMPARE(darkPixels(plain, 0, 10), 0);
        QVERIFY(darkPixels(plain, 10, 180) > 20);

        // Setting the highlight twice still leaves the row in the Highlighted state.
        item.setHighlighted(true);
        item.setHighlighted(true);
        QVERIFY(item.isHighlighted());
        QCOMPARE(item.paintState(), int(AppTypeListItem::Highlighted));
        QImage lit = item.grab().toImage();
        // Top, middle and bottom rows: columns 0–3 form a 4-pixel #E84F4F stripe, and column 4
        // onward is the #FCFCFC highlight.
        for (int y : {0, 18, 35}) {
            QCOMPARE(QColor(lit.pixel(0, y)), QColor("#E84F4F"));
            QCOMPARE(QColor(lit.pixel(3, y)), QColor("#E84F4F"));
            QCOMPARE(QColor(lit.pixel(4, y)), QColor("#FCFCFC"));
        }
        QCOMPARE(QColor(lit.pixel(170, 1)), QColor("#FCFCFC"));
        QVERIFY(darkPixels(lit, 10, 180) > 20);

        // Clearing the highlight brings back the plain #F2F2F2 background.
        item.setHighlighted(false);
        QCOMPARE(item.paintState(), int(AppTypeListItem::Normal));
        QCOMPARE(QColor(item.grab().toImage().pixel(1, 1)), QColor("#F2F2F2"));
    }

    // Enter in the chooser's address field asks for that address once and
    // presses no other button, whatever had the focus before.
    void chooserEnterAddsTheAddress()
    {
        TvlistDialog chooser;
        TvListings rows;
        // Two rows with the same address but different locators give the list more than one row to
        // press.
        for (const char *name : {"Living room", "Kitchen"}) {
            TvListing l;
            l.kind = Tv::Kind::DlnaRenderer;
            l.name = name;
            l.address = "10.0.0.9";
            l.locator = QString("http://10.0.0.9/%1.xml").arg(name);
            rows << l;
        }
        chooser.updateTvList(rows);
        QSignalSpy asked(&chooser, &TvlistDialog::addByAddress);
        QSignalSpy connected(&chooser, &TvlistDialog::signalConnReqest);
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // The field gets focus explicitly, so Enter goes to it whatever had focus first.
        QLineEdit *address = chooser.addressEdit();
        address->setFocus();
        QTest::keyClicks(address, "10.0.0.7");
        QTest::keyClick(address, Qt::Key_Return);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(0).toString(), QString("10.0.0.7"));
        // Keyboard only: Tab to the button, Enter, back to the field, Enter.
        QTest::keyClick(address, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(chooser.addButton()));
        QTest::keyClick(chooser.addButton(), Qt::Key_Return);
        QCOMPARE(asked.count(), 2);
        address->setFocus();
        // Key_Enter (keypad) is handled like Return.
        QTest::keyClick(address, Qt::Key_Enter);
        QCOMPARE(asked.count(), 3);
        // No row's connect request fired and the dialog stayed open, so Enter only asked for the
        // address.
        QCOMPARE(connected.count(), 0);
        QVERIFY(chooser.isVisible());
    }
};

QTEST_MAIN(SharedWidgetsTest)
#include "tst_sharedwidgets.moc"

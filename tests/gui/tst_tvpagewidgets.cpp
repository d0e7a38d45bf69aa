// What the TV pages do on their own, without a TV: check toggling of both
// delegates, the spinner's capsules, the app grid's filter and select-all,
// and the capture page's pictures and saving.
#include "core/base/config.h"
#include "core/remote/screenshotbytes.h"
#include "core/session/tvsession.h"
#include "core/tvapps/tvappmodel.h"
#include "core/tvfiles/tvfilemodel.h"
#include "gui/dialogs/httpdowndialog.h"
#include "gui/guiresources.h"
#include "gui/pages/appgridlistwidget.h"
#include "gui/pages/capturepagewidget.h"
#include "gui/pages/tvfilepagewidget.h"
#include "gui/widgets/appitemdelegate.h"
#include "gui/widgets/fileitemdelegate.h"
#include "gui/widgets/progressindicator.h"
#include "hostilepayload.h"
#include "scriptedprompt.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Draws a solid green image of the given size, saves it in the given format into an in-memory
// buffer, and returns the bytes as Base64 text. This is the form that
// CapturePageWidget::loadPicture and slotParseImgData accept.
QByteArray pictureBase64(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data().toBase64();
}

// Builds one record per name. Each record holds its size as the text "1536" and a package of
// "pkg." plus the name, so the grid test can read the size back as the number 1536.
RecordList apps(const QStringList &names)
{
    RecordList list;
    for (const QString &name : names)
        list.append({{"name", name}, {"size", "1536"}, {"package", "pkg." + name}});
    return list;
}
} // namespace

// A capture page with a session of its own.
struct CaptureFixture
{
    // The members are built in declaration order: the config file lives in dir, the session reads
    // config, and the page uses the session. Reordering them would hand a member something not yet
    // built. Destruction runs in reverse, so the temporary folder is removed last.
    QTemporaryDir dir;
    Config config{dir.filePath("lumavane.cfg")};
    TvSession session{config};
    CapturePageWidget page{&session};
};

// Each private slot is one test. A slot ending in _data supplies the rows that its namesake runs
// once each. m_opened collects every file URL that the pages ask the desktop to open.
class TvPageWidgetsTest : public QObject
{
    Q_OBJECT
public slots:
    // This is a public slot because QDesktopServices calls it by name through the meta-object. It
    // records the URL in place of launching a real viewer, and savingPictures checks what was
    // recorded.
    void openedUrl(const QUrl &url) { m_opened.append(url); }

private slots:
    void initTestCase()
    {
        initGuiResources();
        // Test mode points QStandardPaths at test-only folders, so the Documents path used in
        // savingPictures is not the user's real one.
        QStandardPaths::setTestModeEnabled(true);
        // Routes every file URL to openedUrl for the rest of the run.
        QDesktopServices::setUrlHandler("file", this, "openedUrl");
    }

    // Each row gives an event, whether it lands on the check box, whether the check flips, and
    // whether editorEvent reports the event as handled. Only a left release on the box, Space and
    // Select flip it. A double click on the box is handled but flips nothing. For key rows the
    // point is irrelevant, so "inside" is false.
    void delegatesToggleChecks_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<bool>("toggles");
        QTest::addColumn<bool>("consumed");
        QTest::newRow("left release on the box") << "release" << true << true << true;
        QTest::newRow("left release beside it") << "release" << false << false << false;
        QTest::newRow("right release on the box") << "right release" << true << false << false;
        QTest::newRow("double click on the box") << "double click" << true << false << true;
        QTest::newRow("press on the box") << "press" << true << false << false;
        QTest::newRow("Space") << "space" << false << true << true;
        QTest::newRow("Select") << "select" << false << true << true;
        QTest::newRow("Return") << "return" << false << false << false;
    }

    // The same row runs against both delegates.
    void delegatesToggleChecks()
    {
        QFETCH(QString, event);
        QFETCH(bool, inside);
        QFETCH(bool, toggles);
        QFETCH(bool, consumed);

        // The app grid's delegate on a cell carrying its record.
        TvAppModel grid;
        // The record has no checked value, so the item starts unchecked and afterwards its checked
        // flag equals whether the event toggled it.
        grid.setRecords({{{"name", "Music"}}});
        AppItemDelegate appDelegate;
        QStyleOptionViewItem option;
        option.rect = QRect(100, 40, 300, 80);
        // (250, 80) is close to the cell's centre of (249, 79) and well right of the check box.
        // The box starts 12 px into the cell.
        QPoint at = inside ? AppItemDelegate::checkRect(option).center() : QPoint(250, 80);
        std::unique_ptr<QEvent> e = makeEvent(event, at);
        QCOMPARE(appDelegate.editorEvent(e.get(), &grid, option, grid.index(0, 0)), consumed);
        QCOMPARE(grid.index(0, 0).data().value<AppItemInfo>().checked, toggles);
        // The box sits 12 px right of the cell's left edge at 100.
        QCOMPARE(AppItemDelegate::checkRect(option).left(), 112);

        // The file listing's delegate on a first-column cell.
        TvFileModel files;
        files.setRecords({{{"name", "a.txt"}, {"type", "0"}}});
        FileItemDelegate fileDelegate;
        // A full-width row 28 px high. The outside point (300, 42) sits at the row's mid-height,
        // far right of the box.
        option.rect = QRect(0, 28, 530, 28);
        at = inside ? FileItemDelegate::checkRect(option).center() : QPoint(300, 42);
        e = makeEvent(event, at);
        QCOMPARE(fileDelegate.editorEvent(e.get(), &files, option, files.index(0, 0)), consumed);
        // The file model keeps a Qt::CheckState rather than a bool, so "toggled" means it is now
        // Qt::Checked.
        QCOMPARE(files.entry(0).check == Qt::Checked, toggles);
        // Here the box is 6 px in from the cell's left edge at 0.
        QCOMPARE(FileItemDelegate::checkRect(option).left(), 6);
    }

    // Capsules are slimmer on larger spinners: measured as the coverage of the
    // leading capsule across a row through its middle.
    void spinnerCapsules_data()
    {
        // The expected factor drops from 0.35 to 0.3 between sides of 32 and 33.
        QTest::addColumn<int>("side");
        QTest::addColumn<double>("factor");
        QTest::newRow("30 x 30") << 30 << 0.35;
        QTest::newRow("32 x 32") << 32 << 0.35;
        QTest::newRow("33 x 33") << 33 << 0.3;
        QTest::newRow("100 x 100") << 100 << 0.3;
    }

    void spinnerCapsules()
    {
        QFETCH(int, side);
        QFETCH(double, factor);
        // First checks the static rule, then checks that the painted capsule really uses it.
        QCOMPARE(ProgressIndicator::capsuleFactor(side), factor);
        ProgressIndicator spinner;
        spinner.stopAnimation();
        spinner.startAnimation(); // angle 0: the leading capsule points up
        spinner.resize(side, side);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A transparent background makes each pixel's alpha exactly the spinner's own coverage.
        image.fill(Qt::transparent);
        spinner.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // Worked example for side 30: outer 14, inner int(5.6) = 5, height 9, width int(3.15) = 3.
        const int outer = (side - 1) / 2;
        const int inner = int(outer * 0.4);
        const int height = outer - inner;
        const int width = int(height * factor);
        // The capsules turn around the rectangle's centre point.
        const int centre = (side - 1) / 2;
        // This row crosses the middle of the upright capsule, half its height above the inner
        // radius. For side 30: 14 - 5 - 4 = 5.
        const int row = centre - inner - height / 2;
        // Rounding half up makes the scanned span at least as wide as the capsule, so antialiased
        // edges are counted. For width 3, half is 2 and x runs from 12 to 15.
        const int half = (width + 1) / 2;
        double coverage = 0;
        for (int x = centre - half; x < centre + half; ++x)
            coverage += qAlpha(image.pixel(x, row)) / 255.0;
        // Summed alpha must match the capsule width to within 0.6 of a pixel.
        QVERIFY2(qAbs(coverage - width) < 0.6,
                 qPrintable(QString("width %1, coverage %2").arg(width).arg(coverage)));
        QVERIFY(spinner.isAnimated());
        // Escape both stops the animation and hides the spinner.
        QTest::keyClick(&spinner, Qt::Key_Escape);
        QVERIFY(!spinner.isAnimated());
        QVERIFY(spinner.isHidden());
    }

    void appGridFilterAndSelectAll()
    {
        AppGridListWidget grid;
        grid.resize(600, 400);
        // Four records fill two model rows, so cellRecord indexes records by cell, not by row.
        grid.updateTableView(apps({"tv player", "Tv guide", "radio", "TV box"}));
        QCOMPARE(grid.model()->rowCount(), 2);
        QCOMPARE(grid.cellRecord(1).size, qint64(1536));
        // The "checkBox" control selects every cell, all four of them.
        grid.findChild<QCheckBox *>("checkBox")->setChecked(true);
        for (int i = 0; i < 4; ++i)
            QVERIFY(grid.cellRecord(i).checked);
        // Case-sensitive; the cells left are unchecked; an empty keyword brings nothing back.
        grid.searchFilesWithKeyword("Tv");
        QCOMPARE(grid.records().size(), 1);
        QCOMPARE(grid.cellRecord(0).name, QString("Tv guide"));
        QVERIFY(!grid.cellRecord(0).checked);
        // An empty keyword leaves the last result as it was, with one record in one row.
        grid.searchFilesWithKeyword("");
        QCOMPARE(grid.records().size(), 1);
        QCOMPARE(grid.model()->rowCount(), 1);

        // Uninstall with nothing checked sends nothing, even after Yes.
        ScriptedPrompt prompt;
        prompt.answers = {true};
        grid.setPrompt(&prompt);
        QSignalSpy uninstall(&grid, &AppGridListWidget::signalUninstall);
        QTest::mouseClick(grid.findChild<QPushButton *>("uninstallButton"), Qt::LeftButton);
        QCOMPARE(prompt.asked.size(), 1);
        QVERIFY(uninstall.isEmpty());
    }

    // An invalid QSize in a row means the loader must refuse the data and return a null image.
    void pictureCaps_data()
    {
        QTest::addColumn<QByteArray>("base64");
        QTest::addColumn<QSize>("size");
        QTest::newRow("PNG") << pictureBase64(320, 180) << QSize(320, 180);
        QTest::newRow("JPEG") << pictureBase64(64, 48, "JPEG") << QSize(64, 48);
        // 8192 is the largest side accepted. One more pixel in either direction is refused.
        QTest::newRow("8192 wide") << pictureBase64(8192, 1) << QSize(8192, 1);
        QTest::newRow("8193 wide") << pictureBase64(8193, 1) << QSize();
        QTest::newRow("8193 high") << pictureBase64(1, 8193) << QSize();
        QTest::newRow("not an image") << QByteArray("aGVsbG8gd29ybGQ=") << QSize();
        QTest::newRow("corrupt Base64") << QByteArray("!!!!****") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
        // (MaxBytes * 4 + 2) / 3 is the unpadded Base64 length of MaxBytes bytes, rounded up. Four
        // more characters add another group, so the text decodes to more than
        // ScreenshotBytes::MaxBytes.
        QTest::newRow("over 32 MiB")
            << QByteArray((ScreenshotBytes::MaxBytes * 4 + 2) / 3 + 4, 'A') << QSize();
        // Sides within 8192 but the pixels over 64 MiB: refused from the header.
        QTest::newRow("8000 x 8000") << HostilePayload::blackPng(8000, 8000).toBase64() << QSize();
        // At four bytes a pixel, 4096 x 4096 is exactly 64 MiB and is accepted. One more row,
        // 16,781,312 pixels, goes over.
        QTest::newRow("4096 x 4097") << HostilePayload::blackPng(4096, 4097).toBase64() << QSize();
        QTest::newRow("4096 x 4096")
            << HostilePayload::blackPng(4096, 4096).toBase64() << QSize(4096, 4096);
        // A readable image in a format outside the loader's own set is still refused.
        QTest::newRow("not a format of ours")
            << QByteArray("P1\n2 2\n0 1\n1 0\n").toBase64() << QSize();
    }

    void pictureCaps()
    {
        QFETCH(QByteArray, base64);
        QFETCH(QSize, size);
        const QImage image = CapturePageWidget::loadPicture(base64);
        // The result is null exactly when the row expects refusal.
        QCOMPARE(image.isNull(), !size.isValid());
        if (size.isValid())
            QCOMPARE(image.size(), size);
    }

    void screenshotsDecodeToThePreview()
    {
        CaptureFixture fixture;
        CapturePageWidget &page = fixture.page;
        page.resize(1021, 530);
        page.show();
        // Waiting for exposure gives the graphics view its real viewport size before pictures
        // arrive.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A large picture goes to a worker: the page takes it and returns at
        // once, and keeps it at no more than the preview's size.
        page.slotParseImgData(HostilePayload::blackPng(4000, 3000).toBase64());
        QVERIFY(page.isDecoding());
        // QTRY keeps the event loop running, so the worker's result can be delivered within 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!page.isDecoding(), 20000);
        const QImage kept = page.picture();
        QVERIFY(!kept.isNull());
        auto *view = page.findChild<QGraphicsView *>("graphicsView");
        // The kept picture may be no larger than the viewport, and no larger than 1280 x 720 if
        // the viewport is smaller than that.
        const QSize preview = view->viewport()->size().expandedTo(QSize(1280, 720));
        QVERIFY2(kept.width() <= preview.width() && kept.height() <= preview.height(),
                 qPrintable(QString("%1x%2").arg(kept.width()).arg(kept.height())));
        // Whatever its stored size, the picture is drawn to fill the viewport exactly.
        QCOMPARE(page.scene()->itemsBoundingRect().size().toSize(), view->viewport()->size());

        // Pictures that come while one is decoded wait: the newest is shown last.
        page.slotParseImgData(HostilePayload::blackPng(4000, 3000).toBase64());
        page.slotParseImgData(pictureBase64(100, 50));
        page.slotParseImgData(pictureBase64(320, 180));
        QTRY_COMPARE_WITH_TIMEOUT(page.picture().size(), QSize(320, 180), 20000);
        QTRY_VERIFY(!page.isDecoding());
        // Checked again once decoding is idle, so that no queued picture replaced it afterwards.
        QCOMPARE(page.picture().size(), QSize(320, 180));
        // One refused from its header keeps the last picture.
        page.slotParseImgData(HostilePayload::blackPng(8000, 8000).toBase64());
        QTRY_VERIFY(!page.isDecoding());
        QCOMPARE(page.picture().size(), QSize(320, 180));
    }

    void savingPictures()
    {
        CaptureFixture fixture;
        CapturePageWidget &page = fixture.page;
        page.resize(1021, 530);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *field = page.findChild<QLineEdit *>("savePathLineEdit");
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The default save path is lumavane_cap.jpeg in the test-mode Documents folder.
        QCOMPARE(field->text(), documents + "/lumavane_cap.jpeg");
        QSignalSpy requests(&page, &CapturePageWidget::sendScrShotToClient);

        // Bad data keeps the preview and the pending save.
        field->clear();
        // With the field empty, the capture button sends exactly one request, whose first argument
        // is false.
        QTest::mouseClick(page.findChild<QPushButton *>("captureTvBtn"), Qt::LeftButton);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).at(0).toBool(), false);
        // Data that does not decode leaves no picture and keeps the save waiting for a good one.
        page.slotParseImgData("not a picture");
        QTRY_VERIFY(!page.isDecoding());
        QVERIFY(page.isSavePending());
        QVERIFY(page.picture().isNull());

        // The next good picture is saved where the empty field now points, and opened.
        QDir().mkpath(documents);
        m_opened.clear();
        // The save completes, the empty field is refilled with the default path, and exactly that
        // file is handed to openedUrl.
        page.slotParseImgData(pictureBase64(320, 180));
        QTRY_VERIFY(!page.isSavePending());
        QCOMPARE(field->text(), documents + "/lumavane_cap.jpeg");
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(documents + "/lumavane_cap.jpeg")});
        QImageReader saved(documents + "/lumavane_cap.jpeg");
        // QImageReader reads only the header, confirming a JPEG of the picture's size.
        QCOMPARE(saved.format(), QByteArray("jpeg"));
        QCOMPARE(saved.size(), QSize(320, 180));

        // A picture that cannot be written opens nothing.
        field->setText(fixture.dir.filePath("missing/folder/shot.jpeg"));
        QTest::mouseClick(page.findChild<QPushButton *>("captureTvBtn"), Qt::LeftButton);
        page.slotParseImgData(pictureBase64(32, 32));
        QTRY_VERIFY(!page.isDecoding());
        QCOMPARE(m_opened.size(), 1);

        // The chooser: the whole path in the field, its folder remembered.
        ScriptedPrompt prompt;
        // saveName is what the scripted chooser returns as the chosen file.
        prompt.saveName = fixture.dir.filePath("shots/tv.jpeg");
        page.setPrompt(&prompt);
        QTest::mouseClick(page.findChild<QPushButton *>("savePathBtn"), Qt::LeftButton);
        QCOMPARE(field->text(), fixture.dir.filePath("shots/tv.jpeg"));
        // The config key holds only the folder, not the file name.
        QCOMPARE(fixture.config.value("scrsavpath"), fixture.dir.filePath("shots"));
        // A new page on the same session starts in the remembered folder, with the default file
        // name.
        CapturePageWidget again(&fixture.session);
        QCOMPARE(again.findChild<QLineEdit *>("savePathLineEdit")->text(),
                 fixture.dir.filePath("shots/lumavane_cap.jpeg"));
        // A cancelled chooser changes nothing.
        prompt.saveName.clear();
        QTest::mouseClick(page.findChild<QPushButton *>("savePathBtn"), Qt::LeftButton);
        QCOMPARE(field->text(), fixture.dir.filePath("shots/tv.jpeg"));
    }

    // The export window's bar is busy until the TV says how long the file is.
    void exportProgress()
    {
        // Signals are emitted straight on the dialog's queue, so these checks need no reply from
        // the host.
        ScriptedPrompt prompt;
        HttpDownDialog dialog({{"/a.bin", "a.bin"}, {"/b.bin", "b.bin"}}, QDir::tempPath(),
                              "127.0.0.1", 9, &prompt);
        // Before any file starts, the counter shows the first of the two.
        QCOMPARE(dialog.numberText(), QString("1/2"));
        emit dialog.queue()->fileStarted(2, 2, "b.bin");
        QCOMPARE(dialog.numberText(), QString("2/2"));
        QCOMPARE(dialog.fileNameText(), QString("b.bin"));
        // A total of -1 means the length is unknown. The bar's maximum becomes 0, its busy state,
        // and the rate text shows only the bytes so far: 524,288 bytes is "512.00k".
        emit dialog.queue()->progress(512 * 1024, -1);
        QCOMPARE(dialog.progressMaximum(), 0);
        QVERIFY2(dialog.rateText().startsWith("512.00k    "), qPrintable(dialog.rateText()));
        emit dialog.queue()->progress(512 * 1024, 1024 * 1024);
        // With a known total, the bar counts in KiB: 1,048,576 bytes gives a maximum of 1024, and
        // 524,288 bytes a value of 512.
        QCOMPARE(dialog.progressMaximum(), 1024);
        QCOMPARE(dialog.progressValue(), 512);
        QVERIFY2(dialog.rateText().startsWith("512.00k / 1.00M    "),
                 qPrintable(dialog.rateText()));
        QVERIFY(dialog.rateText().endsWith("/s"));
    }

    // Keys typed into the save path field stay there.
    void pathFieldKeepsItsKeys()
    {
        CaptureFixture fixture;
        CapturePageWidget &page = fixture.page;
        page.show();
        page.activateWindow();
        // The window must be active so that key clicks reach the focused widget.
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QSignalSpy keys(&page, &CapturePageWidget::sendRcKeycodeToClient);
        auto *field = page.findChild<QLineEdit *>("savePathLineEdit");
        field->setFocus();
        // PageUp, Escape and Return typed into the field must produce no remote key.
        QTest::keyClick(field, Qt::Key_PageUp);
        QTest::keyClick(field, Qt::Key_Escape);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(keys.isEmpty());
        page.setFocus();
        // Escape on the page itself sends exactly one key code, 4.
        QTest::keyClick(&page, Qt::Key_Escape);
        QCOMPARE(keys.size(), 1);
        QCOMPARE(keys.at(0).at(0).toInt(), 4);
    }

    // A double click enters a folder, unless it lands on the check box: there
    // it is two toggles.
    void doubleClickOnACheckBoxOnlyToggles()
    {
        QTemporaryDir dir;
        Config config(dir.filePath("lumavane.cfg"));
        TvSession session(config);
        TvFilePageWidget page(&session);
        page.resize(1021, 530);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A single folder entry, type "1", named Movies.
        page.updateTableView({{{"name", "Movies"}, {"type", "1"}}});
        QSignalSpy requests(&page, &TvFilePageWidget::refreshFileListRequest);
        QTableView *view = page.tableView();
        QStyleOptionViewItem option;
        // Building the option from the view makes checkRect give the same box that the delegate
        // uses in the view.
        option.initFrom(view);
        option.widget = view;
        option.rect = view->visualRect(page.model()->index(0, 0));
        const QPoint box = FileItemDelegate::checkRect(option).center();
        // On the box, the first release checks it, the double click is handled without a toggle,
        // and the second release unchecks it, so no folder is entered. At the cell centre, the
        // releases toggle nothing and the double click enters Movies.
        for (const QPoint &at : {box, option.rect.center()}) {
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        }
        // Two toggles leave the folder unchecked, and only the centre double click asked for a
        // listing.
        QCOMPARE(page.model()->entry(0).check, Qt::Unchecked);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), QString("/Movies/"));
    }

private:
    // Maps a row's event name to a mouse or key event at the given point. Key events ignore the
    // point, and any name not matched becomes Return.
    static std::unique_ptr<QEvent> makeEvent(const QString &kind, const QPoint &at)
    {
        if (kind == "release")
            return std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, Qt::LeftButton,
                                                 Qt::NoButton, Qt::NoModifier);
        if (kind == "right release")
            return std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, Qt::RightButton,
                                                 Qt::NoButton, Qt::NoModifier);
        if (kind == "double click")
            return std::make_unique<QMouseEvent>(QEvent::MouseButtonDblClick, at, Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier);
        if (kind == "press")
            return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, Qt::LeftButton,
                                                 Qt::LeftButton, Qt::NoModifier);
        const int key = kind == "space"    ? Qt::Key_Space
                        : kind == "select" ? Qt::Key_Select
                                           : Qt::Key_Return;
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, Qt::NoModifier);
    }

    // File URLs passed to QDesktopServices, in the order they were opened.
    QList<QUrl> m_opened;
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(TvPageWidgetsTest)
#include "tst_tvpagewidgets.moc"

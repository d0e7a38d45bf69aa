/*
 * Checks that each image the widgets load by resource path opens, has the size listed for it and
 * is not fully transparent. It also checks that each remote-key picture differs across its three
 * states, and that the check-box style sheet refers only to loadable images and draws as expected
 * on real widgets. QtTest calls initTestCase, and with it initGuiResources, once before any other
 * slot. The key and state tables are shared by the image rows and the state comparison.
 */
#include "gui/guiresources.h"

#include <QCheckBox>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Fourteen key names. With the three states below they give 42 of the image rows, and 14 rows for
// remoteKeyStates.
const char *const remoteKeys[] = {"power", "u",  "app",  "tv",      "up",   "down", "left",
                                  "right", "ok", "back", "setting", "home", "vdec", "vinc"};
// The order matters: remoteKeyStates compares entries 0, 1 and 2. Each state is a folder in the
// path, e.g. :/images/capture/rc_press/ok.
const char *const remoteStates[] = {"rc_idle", "rc_select", "rc_press"};

// Returns an empty string when the resource cannot be opened, which styleSheetReferencesExist
// turns into a failure. Decoding as Latin-1 maps every byte to one character.
QString styleSheetText()
{
    QFile f(":/qss/qcheckbox.qss");
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

} // namespace

// The pictures and the style sheet that the program's widgets load by
// resource path, with the sizes their buttons and labels are laid out for.
class ResourcesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initGuiResources(); }

    void images_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        const QSize tab(38, 38), title(30, 30), tool(30, 30), box(14, 14), search(24, 24);
        const struct
        {
            const char *path;
            QSize size;
        } images[] = {
            {":/images/connect/orvanta.png", tab},
            {":/images/connect/eject.png", tab},
            {":/images/connect/play.png", tab},
            {":/images/connect/folder.png", tab},
            {":/images/connect/cut.png", tab},
            {":/images/connect/file.png", tab},
            {":/images/shareing.png", tab},
            {":/images/connect/mirror.png", tab},
            {":/images/connect/setting.png", title},
            {":/images/connect/minimum.png", title},
            {":/images/connect/close.png", title},
            {":/images/connect/close", title},
            {":/images/connect/tv.png", QSize(40, 40)},
            {":/images/connect/tv_nb.png", QSize(1021, 530)},
            {":/images/manage/rect_idle.png", box},
            {":/images/manage/rect_red.png", box},
            {":/images/manage/rect_check.png", box},
            {":/images/pc.png", QSize(128, 128)},
            {":/images/bg.png", QSize(1041, 670)},
            {":/images/capture/guide", QSize(640, 360)},
            {":/images/capture/folder", QSize(20, 20)},
            {":/images/capture/folder_press", QSize(20, 20)},
            {":/images/app/search_gray", search},
            {":/images/app/search_red", search},
            {":/images/app/circle", tool},
            {":/images/app/circle_dark", tool},
            {":/images/app/left", tool},
            {":/images/app/left_dark", tool},
            {":/images/app/right", tool},
            {":/images/app/right_dark", tool},
            {":/images/file/up", tool},
            {":/images/file/up_dark", tool},
            {":/images/app/empty.png", QSize(180, 140)},
            {":/images/app/apk_b.png", QSize(96, 96)},
            {":/images/app/inst_btn_normal.png", tool},
            {":/images/app/inst_btn_hover.png", tool},
            {":/images/app/inst_btn_press.png", tool},
            {":/images/tessarologo.png", QSize(200, 200)},
        };
        // Each path doubles as the row name, so a failing row names the image that broke.
        for (const auto &i : images)
            QTest::newRow(i.path) << QString(i.path) << i.size;
        // The state is the outer loop: rows go through all 14 keys in rc_idle before any rc_select
        // row.
        for (const char *state : remoteStates)
            for (const char *key : remoteKeys) {
                const QString path = QString(":/images/capture/%1/%2").arg(state, key);
                QTest::newRow(qPrintable(path)) << path << QSize(60, 60);
            }
    }

    void images()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // A missing resource and an unreadable format both give a null pixmap; the path becomes
        // the failure message.
        const QPixmap pm(path);
        QVERIFY2(!pm.isNull(), qPrintable(path));
        QCOMPARE(pm.size(), size);
        // Something is drawn: at least one pixel is visible.
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        bool visible = false;
        // The !visible test in both loop conditions stops the scan at the first pixel that is not
        // transparent; a fully transparent image walks every pixel and fails.
        for (int y = 0; y < img.height() && !visible; ++y)
            for (int x = 0; x < img.width() && !visible; ++x)
                visible = qAlpha(img.pixel(x, y)) > 0;
        QVERIFY(visible);
    }

    // The three images of a remote key must tell its states apart.
    void remoteKeyStates_data()
    {
        QTest::addColumn<QString>("key");
        for (const char *key : remoteKeys)
            QTest::newRow(key) << QString(key);
    }

    void remoteKeyStates()
    {
        QFETCH(QString, key);
        // An image that fails to load is a null QImage, and two null images compare equal. So two
        // missing states fail here, while a single missing one is caught by images instead.
        QVector<QImage> states;
        for (const char *state : remoteStates)
            states.append(QImage(QString(":/images/capture/%1/%2").arg(state, key)));
        QVERIFY(states[0] != states[1]);
        QVERIFY(states[1] != states[2]);
        QVERIFY(states[0] != states[2]);
    }

    void styleSheetReferencesExist()
    {
        const QString qss = styleSheetText();
        QVERIFY(!qss.isEmpty());
        // Captures everything between url( and the next ), so paths are used verbatim, without
        // trimming spaces or quotes.
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        int count = 0;
        // count advances after each loop body, so after the loop it holds the number of url()
        // references found.
        for (auto m = url.globalMatch(qss); m.hasNext(); ++count) {
            const QString path = m.next().captured(1);
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
        }
        // The sheet must hold exactly three references; adding or removing one in the sheet
        // changes this count.
        QCOMPARE(count, 3);
    }

    // Applied to a window, the sheet gives check boxes the 14-pixel indicator
    // images and vertical scroll bars the thin translucent look.
    void styleSheetApplied()
    {
        // An opaque white background makes the grabbed pixels predictable: the translucent
        // scroll-bar colours below are measured as blends over white.
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, Qt::white);
        window.setPalette(pal);
        auto *layout = new QVBoxLayout(&window);
        auto *unchecked = new QCheckBox("all", &window);
        auto *checked = new QCheckBox("all", &window);
        checked->setChecked(true);
        auto *bar = new QScrollBar(Qt::Vertical, &window);
        bar->setRange(0, 100);
        bar->setPageStep(50);
        bar->setValue(0);
        bar->setFixedHeight(200);
        layout->addWidget(unchecked);
        layout->addWidget(checked);
        layout->addWidget(bar);
        // The sheet is set after the children exist. ensurePolished and activate then lay them out
        // with its metrics before anything is measured.
        window.setStyleSheet(styleSheetText());
        window.resize(200, 300);
        window.ensurePolished();
        layout->activate();

        // After setStyleSheet, style() returns the style-sheet style, so these metrics come from
        // the sheet.
        QStyleOptionButton opt;
        opt.initFrom(checked);
        QCOMPARE(checked->style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, checked), 14);
        QCOMPARE(checked->style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, checked), 14);
        QCOMPARE(checked->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &opt, checked), 5);
        QCOMPARE(bar->sizeHint().width(), 8);

        // The indicator's middle: red when checked, white when not.
        const QImage shot = window.grab().toImage();
        // Maps the middle of the indicator rectangle from the box's coordinates into the window's,
        // because the grab covers the whole window.
        const auto indicatorMiddle = [&shot](QCheckBox *box) {
            QStyleOptionButton o;
            o.initFrom(box);
            const QRect r = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &o, box);
            return QColor(shot.pixel(box->mapTo(box->window(), r.center())));
        };
        QCOMPARE(indicatorMiddle(checked), QColor(0xE8, 0x4F, 0x4F));
        QCOMPARE(indicatorMiddle(unchecked), QColor(Qt::white));

        // A third of the bar is handle (page 50 of 150), at the top: black at
        // 25 % over white; below it the page area, black at 10 %.
        const QPoint handle = bar->mapTo(&window, QPoint(bar->width() / 2, 30));
        const QPoint page = bar->mapTo(&window, QPoint(bar->width() / 2, 190));
        // Black at 25 % over white gives 255 × 0.75 ≈ 191, and black at 10 % gives 255 × 0.9 ≈
        // 229. The tolerance of 3 absorbs rounding in the blend.
        QVERIFY(qAbs(qGray(shot.pixel(handle)) - 191) <= 3);
        QVERIFY(qAbs(qGray(shot.pixel(page)) - 229) <= 3);
    }
};

// Creates the application object and runs every private slot, initTestCase first.
QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"

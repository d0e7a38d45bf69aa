// What a screen reader and the keyboard find in the window, offscreen: every
// button that shows only a picture (tabs, title buttons, the remote control's
// keys, search, install, remove) has a name and a tool tip in the window's
// language, and Tab goes through each page in reading order.
#include "core/base/config.h"
#include "core/link/appinfo.h"
#include "core/session/tvsession.h"
#include "gui/dialogs/dbgmsgdialog.h"
#include "gui/dialogs/httpdowndialog.h"
#include "gui/dialogs/prompt.h"
#include "gui/dialogs/settingdialog.h"
#include "gui/dialogs/tvlistdialog.h"
#include "gui/mainwindow.h"
#include "gui/pages/connectpagewidget.h"
#include "gui/widgets/imagebutton.h"
#include "gui/widgets/kivoapplistitemwidget.h"
#include "gui/widgets/searchbutton.h"
#include "gui/widgets/tabbutton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A button whose face says nothing in words: no text, or a picture button
// that draws only its pictures (its text, if any, is never shown).
bool showsOnlyAPicture(const QAbstractButton *button)
{
    const QMetaObject *kind = button->metaObject();
    return button->text().trimmed().isEmpty() || kind == &ImageButton::staticMetaObject ||
           kind == &SearchButton::staticMetaObject;
}

QString where(const QWidget *w)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->parentWidget())
        path.prepend(p->objectName().isEmpty() ? QString(p->metaObject()->className())
                                               : p->objectName());
    return path.join('/');
}

bool isChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return text.contains(han);
}

// A widget the user works: a button, a field, a list, a slider (not Qt's own
// parts of a table, a scroll bar or a line edit's clear button).
bool isControl(const QWidget *w)
{
    const QByteArray kind = w->metaObject()->className();
    if (kind == "QTableCornerButton" || kind == "QLineEditIconButton" ||
        w->inherits("QScrollBar") || w->inherits("QHeaderView"))
        return false;
    // A combo box's or spin box's own line edit is named with its box.
    if (w->parentWidget() && w->parentWidget()->inherits("QComboBoxPrivateContainer"))
        return false;
    if (w->inherits("QLineEdit") && w->parentWidget() &&
        (w->parentWidget()->inherits("QComboBox") ||
         w->parentWidget()->inherits("QAbstractSpinBox")))
        return false;
    return w->inherits("QAbstractButton") || w->inherits("QLineEdit") || w->inherits("QComboBox") ||
           w->inherits("QAbstractSpinBox") || w->inherits("QAbstractItemView") ||
           w->inherits("QAbstractSlider") || w->inherits("QTextEdit") ||
           w->inherits("QPlainTextEdit");
}

// Widgets the keyboard can reach on their own (not those inside another,
// such as a combo box's line edit).
bool takesTab(const QWidget *w, const QWidget *page)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->window() == page->window() &&
           w->isVisibleTo(w->window()) && w->isEnabled() && !w->focusProxy();
}

// The part of the page a widget is in: the page's child that holds it (a
// column, a row of tools, a table).
QWidget *partOf(QWidget *w, QWidget *page)
{
    while (w->parentWidget() && w->parentWidget() != page)
        w = w->parentWidget();
    return w;
}
} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void pictureButtonsAreNamed_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Chinese") << "zh";
    }

    void pictureButtonsAreNamed()
    {
        QFETCH(QString, language);
        openWindow(language);
        // Every page, its dialogs and a cell of the store grid.
        QList<QWidget *> roots{m_window.data(), m_window->connectPage()->chooser()};
        SettingDialog settings(m_session.data());
        roots << &settings;
        KivoAppListItemWidget cell;
        AppInfo app;
        app.title = "Weather";
        cell.setAppInfo(app);
        roots << &cell;

        int pictureButtons = 0;
        QStringList unnamed;
        for (QWidget *root : roots) {
            const QList<QAbstractButton *> buttons = root->findChildren<QAbstractButton *>();
            for (QAbstractButton *button : buttons) {
                // Not shown (hidden for good, or a state's button), or Qt's own
                // parts of a table or a line edit.
                const QByteArray kind = button->metaObject()->className();
                if (button->isHidden() || kind == "QTableCornerButton" ||
                    kind == "QLineEditIconButton" || !showsOnlyAPicture(button))
                    continue;
                ++pictureButtons;
                QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(button);
                const QString name = a11y ? a11y->text(QAccessible::Name) : QString();
                const QString tip = button->toolTip();
                if (button->accessibleName().isEmpty() || name != button->accessibleName() ||
                    tip.isEmpty())
                    unnamed << where(button) + QString(" (name \"%1\", tip \"%2\")").arg(name, tip);
                else if (language == "zh" && (!isChinese(name) || !isChinese(tip)))
                    unnamed << where(button) +
                                   QString(" is not in Chinese: \"%1\", \"%2\"").arg(name, tip);
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join('\n')));
        // Tabs, three title buttons, the log button, 14 keys, 3 search buttons, paging and
        // refresh buttons, the folder buttons, two close buttons, install: found at all.
        QVERIFY2(pictureButtons >= 35, qPrintable(QString::number(pictureButtons)));
    }

    // Every control the user works (buttons, fields, lists, sliders) of every
    // page and dialog: a screen reader reads its name, and a tool tip tells
    // what it does, in the window's language.
    void everyControlIsNamed_data() { pictureButtonsAreNamed_data(); }

    void everyControlIsNamed()
    {
        QFETCH(QString, language);
        openWindow(language);
        for (QWidget *page : m_window->pages())
            page->setEnabled(true);
        SettingDialog settings(m_session.data());
        dbgMsgDialog log;
        Prompt prompt;
        HttpDownDialog exportWindow(ExportItems(), m_dir.path(), "127.0.0.1", 1, &prompt);
        KivoAppListItemWidget cell;
        AppInfo app;
        app.title = "Weather";
        cell.setAppInfo(app);
        // The chooser with a TV in it, so its row's button is walked too.
        TvListing tv;
        tv.name = "Living room";
        tv.address = "10.0.0.5";
        tv.locator = "10.0.0.5:11006";
        TvlistDialog *chooser = m_window->connectPage()->chooser();
        chooser->updateTvList({tv});
        const QList<QWidget *> roots{m_window.data(), chooser, &settings, &log,
                                     &exportWindow,   &cell};
        int controls = 0;
        QStringList unnamed;
        for (QWidget *root : roots) {
            QList<QWidget *> all = root->findChildren<QWidget *>();
            for (QWidget *w : qAsConst(all)) {
                if (!isControl(w) || w->isHidden())
                    continue;
                ++controls;
                QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(w);
                const QString name = a11y ? a11y->text(QAccessible::Name).trimmed() : QString();
                const QString tip = w->toolTip();
                if (name.isEmpty() || tip.isEmpty())
                    unnamed << where(w) + QString(" (name \"%1\", tip \"%2\")").arg(name, tip);
                else if (language == "zh" && (!isChinese(name) || !isChinese(tip)))
                    unnamed << where(w) +
                                   QString(" is not in Chinese: \"%1\", \"%2\"").arg(name, tip);
            }
        }
        for (const QString &line : qAsConst(unnamed))
            fprintf(stderr, "unnamed: %s\n", qPrintable(line));
        QVERIFY2(unnamed.isEmpty(), qPrintable(QString("%1 controls unnamed").arg(unnamed.size())));
        QVERIFY2(controls >= 60, qPrintable(QString::number(controls)));
    }

    void tabGoesInReadingOrder_data()
    {
        QTest::addColumn<int>("tab");
        const char *names[] = {"connect", "apps",  "media",  "manage",
                               "remote",  "files", "shares", "mirroring"};
        for (int i = 0; i < 8; ++i)
            QTest::newRow(names[i]) << i;
    }

    void tabGoesInReadingOrder()
    {
        QFETCH(int, tab);
        openWindow("en");
        // The TV pages are walked as they are with a TV bound.
        for (QWidget *page : m_window->pages())
            page->setEnabled(true);
        QTest::mouseClick(m_window->tabButtons().at(tab), Qt::LeftButton);
        QWidget *page = m_window->pages().at(tab);
        QTRY_VERIFY(page->isVisible());

        // From the first tab, around once.
        QWidget *first = m_window->tabButtons().first();
        first->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(first->hasFocus());
        QList<QWidget *> visited;
        for (int i = 0; i < 200; ++i) {
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now);
            if (!visited.isEmpty() && now == first)
                break;
            QVERIFY2(!visited.contains(now), qPrintable(where(now) + " twice"));
            visited << now;
            QTest::keyClick(now, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), first);

        // The window's own first: the tabs, the title buttons and the log
        // button; then the page.
        QList<QWidget *> window;
        for (TabButton *b : m_window->tabButtons())
            window << b;
        for (const char *name : {"settingBtn", "minBtn", "closeBtn", "dbgButton"})
            window << m_window->findChild<QWidget *>(name);
        QCOMPARE(visited.mid(0, window.size()), window);

        // Every widget of the page that takes Tab is reached, once, in
        // reading order: rows from the top, each from the left.
        const QList<QWidget *> inPage = visited.mid(window.size());
        QList<QWidget *> expected;
        if (takesTab(page, page))
            expected << page;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (takesTab(w, page) && !isInsideScrolledCell(w, page))
                expected << w;
        }
        QStringList missing;
        for (QWidget *w : expected) {
            if (!inPage.contains(w))
                missing << where(w);
        }
        QVERIFY2(missing.isEmpty(), qPrintable("not reached: " + missing.join(", ")));
        // Part by part (a column, a row of tools, a table), each part once
        // and read from the top left.
        QList<QWidget *> partsDone;
        for (int i = 0; i < inPage.size(); ++i) {
            QWidget *w = inPage.at(i);
            if (w == page)
                continue; // the page itself comes first
            QWidget *part = partOf(w, page);
            QWidget *before = i > 0 && inPage.at(i - 1) != page ? inPage.at(i - 1) : nullptr;
            if (before && partOf(before, page) == part) {
                QVERIFY2(
                    readsBefore(before, w, page),
                    qPrintable(
                        where(before) + " before " + where(w) +
                        QString(" (%1 and %2)").arg(rectText(before, page), rectText(w, page))));
            } else {
                QVERIFY2(!partsDone.contains(part), qPrintable(where(w) + ": its part again"));
                partsDone << part;
            }
        }
    }

private:
    void openWindow(const QString &language)
    {
        m_window.reset();
        m_session.reset();
        m_config.reset(new Config(m_dir.filePath("lumavane.cfg")));
        m_config->set("LANGUAGE", language);
        // A shared folder, so the shared-folder page has a row with its remove button.
        m_config->set("SHARE_FOLDER0", "1" + m_dir.path());
        NetworkPorts ports;
        ports.udp = 0;
        m_session.reset(new TvSession(*m_config, ports));
        m_window.reset(new MainWindow(m_session.data()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
        QApplication::setActiveWindow(m_window.data());
    }

    // Rows of the store grid and the like: scrolled views keep their own order.
    static bool isInsideScrolledCell(QWidget *w, QWidget *page)
    {
        for (QWidget *p = w->parentWidget(); p && p != page; p = p->parentWidget()) {
            if (p->objectName() == QLatin1String("qt_scrollarea_viewport"))
                return true;
        }
        return false;
    }

    static QString rectText(QWidget *w, QWidget *page)
    {
        const QPoint at = w->mapTo(page, QPoint());
        return QString("%1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
    }

    // a comes before b in reading order: a row above, or the same row to the left.
    static bool readsBefore(QWidget *a, QWidget *b, QWidget *page)
    {
        const QRect ra(a->mapTo(page, QPoint()), a->size());
        const QRect rb(b->mapTo(page, QPoint()), b->size());
        const bool sameRow = ra.top() < rb.bottom() && rb.top() < ra.bottom();
        if (sameRow)
            return ra.center().x() < rb.center().x();
        return ra.center().y() < rb.center().y();
    }

    QTemporaryDir m_dir;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<MainWindow> m_window;
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"

// The media page: the file dialog (filter, start folder, what is remembered,
// the order of its two signals) and the drop rules; the push rule it shares
// with the app page.
#include "core/base/config.h"
#include "core/link/pushrule.h"
#include "core/session/tvsession.h"
#include "gui/guiresources.h"
#include "gui/pages/mediapagewidget.h"
#include "gui/widgets/searchbutton.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Tests for MediaPageWidget; each test function gets a fresh Config, TvSession and page from
// init(), and the page's two signals are recorded into m_signals in the order they are emitted.
class MediaPageTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any page exists, so that every page and config made later finds its home
    // folder and configuration inside the temporary directory.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // A home of our own: its Videos folder comes and goes in the tests.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // Configuration looked up under XDG_CONFIG_HOME lands in the temporary home as well, not
        // in the real user's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + "/config"));
        // mkpath creates both media and media/films; the dialog rows name files in these folders,
        // and only the folders need to exist, not the files.
        QVERIFY(QDir().mkpath(m_home.path() + "/media/films"));
        initGuiResources();
    }

    // Builds the objects in dependency order (Config, then the session that takes it, then the
    // page that takes the session) and shows the page until it is exposed, so clicks and drag
    // events reach a mapped widget.
    void init()
    {
        // reset deletes the Config of the previous test, which cleanup() leaves alive; the config
        // file path is given but dialog() checks that it is never written.
        m_config.reset(new Config(m_home.path() + "/lumavane.cfg"));
        m_session.reset(new TvSession(*m_config));
        m_page.reset(new MediaPageWidget(m_session.data()));
        m_page->resize(1021, 530);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.data()));
        // Every signal of the page in the order it came.
        m_signals.clear();
        // Connected only after the page exists; because both lambdas append to one list, dialog()
        // can check that "stop" comes before "push".
        connect(m_page.data(), &MediaPageWidget::stopPcScreenCapture, this,
                [this] { m_signals << "stop"; });
        connect(m_page.data(), &MediaPageWidget::pushMovieUriToClient, this,
                [this](const QString &path) { m_signals << "push " + path; });
    }

    // The page goes before the session it was given; m_config is kept until the next init()
    // replaces it, so no test can see a config from another.
    void cleanup()
    {
        m_page.reset();
        m_session.reset();
    }

    // The object names looked up here are the same ones dialog() and the push-to-TV test click on.
    void form()
    {
        // No translation installed: the English texts.
        QCOMPARE(m_page->findChild<QLineEdit *>("searchEdit")->placeholderText(),
                 QString("Search media"));
        QCOMPARE(m_page->findChild<QPushButton *>("localAppBtn")->text(),
                 QString("Choose local media"));
        // The four label texts are collected in the order label, label_2, label_3, label_4, and
        // compared as one list.
        QStringList texts;
        for (const char *name : {"label", "label_2", "label_3", "label_4"})
            texts << m_page->findChild<QLabel *>(name)->text();
        QCOMPARE(texts, QStringList({"No cloud content yet", "Click",
                                     "the button at the bottom right", "to choose a local file"}));
        QVERIFY(m_page->searchButton());
        QVERIFY(m_page->acceptDrops());
        // A screenshot is written only when LUMAVANE_PAGE_SHOTS names a folder; otherwise nothing
        // is saved.
        const QString dir = qEnvironmentVariable("LUMAVANE_PAGE_SHOTS");
        if (!dir.isEmpty())
            m_page->grab().save(dir + "/media.png");
    }

    // Each row gives the path the stub dialog returns, the folder remembered under "localmovpath"
    // (the path without its file name), whether ~/Videos exists, and where the first and second
    // dialogs open; e.g. choosing home/media/films/a.mkv remembers home/media/films, and the next
    // dialog opens there.
    void dialog_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("videosFolder");
        QTest::addColumn<QString>("firstFolder");
        QTest::addColumn<QString>("nextFolder");
        const QString home = m_home.path();
        QTest::newRow("video") << home + "/media/films/a.mkv" << home + "/media/films" << true
                               << home + "/Videos" << home + "/media/films";
        QTest::newRow("no Videos folder") << home + "/media/films/a.mkv" << home + "/media/films"
                                          << false << home << home + "/media/films";
        QTest::newRow("awkward") << home + "/media/films/it's [x] 100% 视频.mp3"
                                 << home + "/media/films" << true << home + "/Videos"
                                 << home + "/media/films";
        QTest::newRow("picture") << home + "/media/beach 1.jpg" << home + "/media" << true
                                 << home + "/Videos" << home + "/media";
        // A folder that does not exist here is kept, but the dialog opens in
        // the Videos folder, or at home without one.
        QTest::newRow("drive letter") << "D:/video/a.mkv"
                                      << "D:/video" << true << home + "/Videos" << home + "/Videos";
        // "D:" neither exists nor has a Videos folder beside it, so both dialogs open at home.
        QTest::newRow("drive root") << "D:/a.mkv"
                                    << "D:" << false << home << home;
        // "/" exists on this system, so unlike the drive rows the next dialog does open at the
        // remembered folder.
        QTest::newRow("root") << "/a.mkv"
                              << "/" << true << home + "/Videos"
                              << "/";
    }

    void dialog()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, remembered);
        QFETCH(bool, videosFolder);
        QFETCH(QString, firstFolder);
        QFETCH(QString, nextFolder);
        QDir videos(m_home.path() + "/Videos");
        // ~/Videos is shared by all rows, so each row creates or removes it; removeRecursively
        // also returns true when the folder is already gone.
        QVERIFY(videosFolder ? videos.mkpath(".") : videos.removeRecursively());
        QStringList asked;
        QString answer = chosen;
        // The stub replaces the real dialog: it records caption, folder and filter only for calls
        // parented to the page, and returns answer by reference, so clearing answer later makes it
        // behave like a cancelled dialog.
        m_page->setFileChooser([&](QWidget *parent, const QString &caption, const QString &folder,
                                   const QString &filter) {
            if (parent == m_page.data())
                asked << caption << folder << filter;
            return answer;
        });
        auto *button = m_page->findChild<QPushButton *>("localAppBtn");
        QTest::mouseClick(button, Qt::LeftButton);
        // The filter holds three groups separated by ";;": movies, music, then images.
        QCOMPARE(asked, QStringList({"select file", firstFolder,
                                     "movie (*.mp4 *.ts *.rmvb *.mkv *.avi *.wmv *.m2ts);;music "
                                     "(*.mp3);;Image (*.png *.gif *.jpg *.jpeg *.bmp)"}));
        // Mirroring stops before the file goes.
        QCOMPARE(m_signals, QStringList({"stop", "push " + chosen}));
        QCOMPARE(m_config->value("localmovpath"), remembered);
        // The remembered folder is held only in memory while the test runs; no config file appears
        // on disk.
        QVERIFY(!QFile::exists(m_config->filePath()));

        // The next dialog starts there; cancelling changes nothing.
        asked.clear();
        answer.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        // value(1) is the folder argument; if no dialog was opened, asked is empty, value(1) is an
        // empty string and the compare fails.
        QCOMPARE(asked.value(1), nextFolder);
        // Still only the two signals from the first click: a cancelled dialog emits neither stop
        // nor push.
        QCOMPARE(m_signals.size(), 2);
        QCOMPARE(m_config->value("localmovpath"), remembered);
    }

    // Only a single local file with a lower-case movie or music suffix is accepted; pictures are
    // offered by the dialog's filter but refused on drop, .apk belongs to the app page, and the
    // suffix must be on the file name itself, not on a folder or the bare name.
    void drops_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("clip.mp4") << QStringList{"/tmp/clip.mp4"} << true;
        QTest::newRow("song") << QStringList{"/tmp/song.mp3"} << true;
        QTest::newRow("transport stream") << QStringList{"/tmp/a.ts"} << true;
        QTest::newRow("awkward name") << QStringList{"/tmp/电影 #2 (it's) 100%.m2ts"} << true;
        QTest::newRow("clip.MP4") << QStringList{"/tmp/clip.MP4"} << false;
        QTest::newRow("two files") << QStringList{"/tmp/a.mp4", "/tmp/b.mp4"} << false;
        QTest::newRow("a picture") << QStringList{"/tmp/beach.jpg"} << false;
        QTest::newRow("a package") << QStringList{"/tmp/game.apk"} << false;
        QTest::newRow("no suffix") << QStringList{"/tmp/mp4"} << false;
        QTest::newRow("dot in the folder") << QStringList{"/tmp/x.mp4/clip"} << false;
        QTest::newRow("not a local file") << QStringList{"http://host/clip.mp4"} << false;
    }

    void drops()
    {
        QFETCH(QStringList, paths);
        QFETCH(bool, accepted);
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << (p.contains("://") ? QUrl(p) : QUrl::fromLocalFile(p));
        data.setUrls(urls);
        // Acceptance is decided at drag enter; the drop is sent even after a refusal and must then
        // emit nothing.
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(m_page.data(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_page.data(), &drop);
        // A drop pushes without stopping mirroring and remembers no folder.
        QCOMPARE(m_signals, accepted ? QStringList{"push " + paths.first()} : QStringList());
        // The config is fresh per test, so an empty value shows the drop wrote no folder.
        QCOMPARE(m_config->value("localmovpath"), QString());
    }

    // Media kinds (movie, music, image) map to command 102, packages to 101 and anything else to
    // 0; matching is case-sensitive ("a.APK" is None), and a bare ".mp4" still counts as a movie.
    void pushRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("command");
        using K = PushRule::Kind;
        const QStringList movies{".mp4", ".ts", ".rmvb", ".mkv", ".avi", ".wmv", ".m2ts"};
        // addRow formats the row name, e.g. "movie .mkv".
        for (const QString &s : movies)
            QTest::addRow("movie %s", qPrintable(s)) << "/v/a" + s << int(K::Movie) << 102;
        QTest::newRow("music") << "/m/a.mp3" << int(K::Music) << 102;
        const QStringList images{".png", ".gif", ".jpg", ".jpeg", ".bmp"};
        for (const QString &s : images)
            QTest::addRow("image %s", qPrintable(s)) << "/p/a" + s << int(K::Image) << 102;
        QTest::newRow("package") << "/d/a.apk" << int(K::App) << 101;
        QTest::newRow("upper case") << "/d/a.APK" << int(K::None) << 0;
        QTest::newRow("other") << "/d/a.txt" << int(K::None) << 0;
        QTest::newRow("no dot") << "apk" << int(K::None) << 0;
        QTest::newRow("only the suffix") << ".mp4" << int(K::Movie) << 102;
    }

    void pushRule()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(int, command);
        QCOMPARE(int(PushRule::kindOf(path)), kind);
        // commandFor is fed the result of kindOf, so the row checks the two steps chained as the
        // pages use them.
        QCOMPARE(PushRule::commandFor(PushRule::kindOf(path)), command);
    }

private:
    // One temporary directory for the whole run; because HOME points at it, a Videos folder made
    // by one dialog row stays for the next unless removed.
    QTemporaryDir m_home;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<MediaPageWidget> m_page;
    QStringList m_signals;
};

QTEST_MAIN(MediaPageTest)
#include "tst_mediapage.moc"

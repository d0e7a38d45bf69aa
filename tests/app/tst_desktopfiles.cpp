// The program's face on the desktop, as built: the desktop entry and the
// metainfo pass their validators, the MIME types offered are those of the
// files the TV takes (by the system's MIME database), and the icon comes in
// the icon theme's sizes, the vector one showing the same picture.
#include "core/link/pushrule.h"

#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QtTest>

namespace {

QString source(const QString &relative)
{
    return qEnvironmentVariable("LUMAVANE_SOURCE_DIR") + "/" + relative;
}

QByteArray run(const QString &program, const QStringList &args, int *status)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        *status = -1;
        return p.readAll();
    }
    *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAll();
}

// The value of key in the [Desktop Entry] group, as the file has it.
QString entryValue(const QString &key)
{
    QFile f(source("resources/desktop/lumavane.desktop"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.startsWith(key + "="))
            return line.mid(key.size() + 1);
    }
    return QString();
}

QStringList allSuffixes()
{
    return PushRule::movieSuffixes() + PushRule::musicSuffixes() + PushRule::imageSuffixes() +
           QStringList{PushRule::AppSuffix};
}

} // namespace

class DesktopFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void validatorsAccept()
    {
        int status = 0;
        QByteArray out =
            run("desktop-file-validate", {source("resources/desktop/lumavane.desktop")}, &status);
        QVERIFY2(status == 0 && out.isEmpty(), out.constData());
        // --no-net: the validator would check URLs over the network otherwise.
        out = run("appstreamcli",
                  {"validate", "--no-net",
                   source("resources/desktop/net.lumavane.lumavane.metainfo.xml")},
                  &status);
        QVERIFY2(status == 0, out.constData());
    }

    void entryStartsTheProgramWithFiles()
    {
        QCOMPARE(entryValue("Exec"), QString("lumavane %F"));
        QCOMPARE(entryValue("TryExec"), QString("lumavane"));
        QCOMPARE(entryValue("Icon"), QString("lumavane"));
        QCOMPARE(entryValue("Terminal"), QString("false"));
    }

    void mimeTypesAreTheKindsTheTvTakes()
    {
        const QStringList offered = entryValue("MimeType").split(';', Qt::SkipEmptyParts);
        QVERIFY(!offered.isEmpty());
        QMimeDatabase db;
        // Every suffix the TV takes is offered under one of its types ...
        for (const QString &suffix : allSuffixes()) {
            bool found = false;
            for (const QMimeType &type : db.mimeTypesForFileName("file" + suffix))
                found = found || offered.contains(type.name());
            QVERIFY2(found, qPrintable(suffix));
        }
        // ... and every type offered names a suffix the TV takes.
        for (const QString &name : offered) {
            const QMimeType type = db.mimeTypeForName(name);
            QVERIFY2(type.isValid() && type.name() == name, qPrintable(name));
            bool sendable = false;
            for (const QString &suffix : type.suffixes())
                sendable = sendable || allSuffixes().contains("." + suffix);
            QVERIFY2(sendable, qPrintable(name));
        }
        // The metainfo says the same.
        QFile meta(source("resources/desktop/net.lumavane.lumavane.metainfo.xml"));
        QVERIFY(meta.open(QIODevice::ReadOnly));
        QStringList mediaTypes;
        const QRegularExpression tag("<mediatype>([^<]+)</mediatype>");
        for (auto it = tag.globalMatch(QString::fromUtf8(meta.readAll())); it.hasNext();)
            mediaTypes << it.next().captured(1);
        QCOMPARE(mediaTypes, offered);
    }

    void iconInEverySize()
    {
        const QString dir = qEnvironmentVariable("LUMAVANE_ICON_DIR");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QImage icon(
                QStringLiteral("%1/hicolor/%2x%2/apps/lumavane.png").arg(dir).arg(size));
            QCOMPARE(icon.size(), QSize(size, size));
            // The red tile, not a blank.
            const QColor middle = icon.pixelColor(size / 2, size / 8);
            QVERIFY2(middle.red() > 200 && middle.green() < 120 && middle.alpha() == 255,
                     qPrintable(QString::number(size)));
        }
    }

    void vectorIconShowsTheSamePicture()
    {
        const QString dir = qEnvironmentVariable("LUMAVANE_ICON_DIR");
        QSvgRenderer svg(dir + "/hicolor/scalable/apps/lumavane.svg");
        QVERIFY(svg.isValid());
        QCOMPARE(svg.viewBox(), QRect(0, 0, 128, 128));
        QImage drawn(128, 128, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        svg.render(&p);
        p.end();
        const QImage painted =
            QImage(dir + "/hicolor/128x128/apps/lumavane.png").convertToFormat(drawn.format());
        QCOMPARE(painted.size(), drawn.size());
        // Two renderers: edges may differ by a little anti-aliasing, nothing more.
        qint64 difference = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const QRgb a = painted.pixel(x, y), b = drawn.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) +
                              qAbs(qBlue(a) - qBlue(b)) + qAbs(qAlpha(a) - qAlpha(b));
            }
        }
        const double perPixel = double(difference) / (128 * 128);
        QVERIFY2(perPixel < 4.0, qPrintable(QString::number(perPixel)));
    }
};

QTEST_MAIN(DesktopFilesTest)
#include "tst_desktopfiles.moc"

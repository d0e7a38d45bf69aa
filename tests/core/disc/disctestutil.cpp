/*
 * Builds the inputs of the disc image tests: files of known pattern bytes, ISO 9660 and UDF images
 * made by external programs from a source folder, and a capture of logged messages. Every image
 * builder goes through run, which waits for a program with a timeout and fails on any abnormal or
 * nonzero exit. makeUdf runs udfclient twice, first to learn the volume folder and then with a
 * script that makes folders before it copies files. LogCapture, the message handler and the
 * handler it replaced share the captured list through file-level globals guarded by one mutex.
 */
#include "tests/core/disc/disctestutil.h"

#include "tests/fixtures/sparseimage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

namespace DiscTestUtil {

// Writes in 1 MiB chunks, each taken from the pattern at its own offset, so the file equals
// pattern(seed, 0, size) as one block. For example, 2 MiB + 5 bytes is written as 1 MiB, 1 MiB and
// 5 bytes. A size of 0 leaves an empty file.
bool writePatternFile(const QString &path, quint64 size, quint32 seed)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (quint64 done = 0; done < size; done += 1 << 20) {
        const int n = int(qMin<quint64>(1 << 20, size - done));
        if (file.write(SparseImage::pattern(seed, done, n)) != n)
            return false;
    }
    return true;
}

// Returns an empty array if the open or the seek fails. Near the end of the file it returns fewer
// bytes, so callers pass 1 << 30 to read a whole file.
QByteArray readFileRange(const QString &path, qint64 offset, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return QByteArray();
    return file.read(length);
}

// Standard error is merged into the output, which is filled even when the run fails. The timeout
// applies to starting and to finishing separately.
bool run(const QString &program, const QStringList &args, QString *output, const QByteArray &input,
         int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(timeoutMs))
        return false;
    if (!input.isEmpty())
        process.write(input);
    // Closing stdin, even when there is no input, lets a program that reads commands see the end
    // of its input instead of waiting.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(timeoutMs);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qUtf8Printable(program), qUtf8Printable(text.right(2000)));
        return false;
    }
    return true;
}

bool makeIso(const QString &sourceDir, const QString &image, const QStringList &extraArgs)
{
    QStringList args{"-as", "mkisofs", "-quiet"};
    args << extraArgs << "-o" << image << sourceDir;
    return run("xorriso", args);
}

bool makeUdf(const QString &sourceDir, const QString &image, int sizeMiB)
{
    // The image file is recreated and sized before mkudffs runs on it; 40 MiB is 41943040 bytes.
    QFile::remove(image);
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(sizeMiB) << 20))
        return false;
    file.close();
    // udfclient runs out of space after about a dozen new entries on such a
    // volume (and crashes on the other space kinds): keep its trees small.
    if (!run("mkudffs",
             {"--media-type=hd", "--udfrev=0x0201", "--blocksize=2048", "--label=LUMAVANE", image}))
        return false;

    // udfclient shows the volume as a folder of its root; everything goes in there.
    QString listing;
    if (!run("udfclient", {"-b", "2048", image}, &listing, "ls\nquit\n"))
        return false;
    // Takes the last field of a six-field line that starts with d, when that field contains
    // LinuxUDF.
    const QRegularExpression volumeLine("^d\\S+\\s+\\S+\\s+\\S+\\s+\\S+\\s+(\\S+LinuxUDF\\S*)$",
                                        QRegularExpression::MultilineOption);
    const QString volume = volumeLine.match(listing).captured(1);
    if (volume.isEmpty()) {
        qWarning("udfclient shows no volume: %s", qUtf8Printable(listing.right(2000)));
        return false;
    }

    QStringList dirs;
    QStringList files;
    QDirIterator it(sourceDir, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(sourceDir).relativeFilePath(path);
        (it.fileInfo().isDir() ? dirs : files).append(rel);
    }
    // Sorting puts each folder after its parent, because a path sorts before its extensions, so
    // every mkdir finds its parent already made.
    dirs.sort();
    files.sort();
    QByteArray script;
    for (const QString &dir : dirs) {
        const QFileInfo info(dir);
        const QString parent = info.path() == "." ? QString() : "/" + info.path();
        // For BDMV/STREAM this gives cd /<volume>/BDMV and then mkdir STREAM. A top-level folder
        // has an empty parent.
        script += QString("cd /%1%2\nmkdir %3\n").arg(volume, parent, info.fileName()).toUtf8();
    }
    for (const QString &rel : files) {
        const QFileInfo info(rel);
        const QString parent = info.path() == "." ? QString() : "/" + info.path();
        // For BDMV/index.bdmv this gives cd /<volume>/BDMV, lcd <source>/BDMV and put index.bdmv.
        script += QString("cd /%1%2\nlcd %3%2\nput %4\n")
                      .arg(volume, parent, QDir(sourceDir).absolutePath(), info.fileName())
                      .toUtf8();
    }
    script += "quit\n";
    QString output;
    if (!run("udfclient", {"-W", "-b", "2048", image}, &output, script))
        return false;
    // Besides the exit code, output that contains these phrases also counts as failure.
    if (output.contains("couldn't") || output.contains("No such file")) {
        qWarning("udfclient: %s", qUtf8Printable(output.right(3000)));
        return false;
    }
    return true;
}

namespace {
QMutex gLogMutex;
QStringList *gLines = nullptr;
QtMessageHandler gPrevious = nullptr;

// Records every message while a capture lives, debug ones included, but forwards only the
// non-debug ones. This keeps the enabled debug lines out of the test output. The lock is released
// before forwarding.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&gLogMutex);
        if (gLines)
            gLines->append(message);
    }
    if (type != QtDebugMsg && gPrevious)
        gPrevious(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    QMutexLocker lock(&gLogMutex);
    gLines = new QStringList;
    gPrevious = qInstallMessageHandler(capture);
    // Enables the disc and http debug categories so that their messages reach capture.
    QLoggingCategory::setFilterRules("lumavane.disc.debug=true\nlumavane.http.debug=true");
}

LogCapture::~LogCapture()
{
    // Turns the two categories off and puts back the previous handler before deleting the list, so
    // no message reaches capture after the list is gone.
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false\nlumavane.http.debug=false");
    qInstallMessageHandler(gPrevious);
    QMutexLocker lock(&gLogMutex);
    delete gLines;
    gLines = nullptr;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&gLogMutex);
    return gLines ? *gLines : QStringList();
}

bool LogCapture::contains(const QString &text) const
{
    // Matches whole lines by equality, not by substring.
    return lines().contains(text);
}

} // namespace DiscTestUtil

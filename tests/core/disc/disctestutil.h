#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Helpers shared by the disc image tests: source trees with known contents,
// images made from them by the real tools, and a capture of the readers' log.
namespace DiscTestUtil {

// Writes size bytes of SparseImage::pattern(seed) to path, creating folders.
bool writePatternFile(const QString &path, quint64 size, quint32 seed);
QByteArray readFileRange(const QString &path, qint64 offset, qint64 length);

// Runs a program; false (with its output in *output) when it fails.
bool run(const QString &program, const QStringList &args, QString *output = nullptr,
         const QByteArray &input = QByteArray(), int timeoutMs = 120000);

// xorriso -as mkisofs with extraArgs (for example -J -joliet-long) over sourceDir.
bool makeIso(const QString &sourceDir, const QString &image, const QStringList &extraArgs);

// A UDF 2.01 image made by mkudffs and filled by udfclient with sourceDir
// (a dozen entries at most: udfclient runs out of room after that).
bool makeUdf(const QString &sourceDir, const QString &image, int sizeMiB);

// Collects the messages logged while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    bool contains(const QString &text) const;
};

} // namespace DiscTestUtil

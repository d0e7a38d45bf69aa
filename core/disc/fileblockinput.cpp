/*
 * Reads image bytes through a QFile. The file is either one opened from a path and owned here, or
 * one the caller owns; the caller's file is never deleted here. Every read seeks to its offset
 * first, so reads may come in any order.
 */
#include "core/disc/fileblockinput.h"

#include <QFileInfo>

FileBlockInput::FileBlockInput(const QString &imagePath)
    : mOwnFile(std::make_unique<QFile>(imagePath)), mFile(mOwnFile.get())
{
}

FileBlockInput::FileBlockInput(QFile *device) : mFile(device) {}

bool FileBlockInput::open()
{
    if (!mFile)
        return false;
    // A file its owner already opened counts as open only if it is readable; it is not reopened in
    // another mode.
    if (mFile->isOpen())
        return mFile->isReadable();
    // Unbuffered bypasses QIODevice's own buffer, because each read seeks to a new offset anyway.
    return mFile->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void FileBlockInput::close()
{
    if (mFile)
        mFile->close();
}

bool FileBlockInput::isOpen() const
{
    return mFile && mFile->isOpen();
}

QByteArray FileBlockInput::readAt(qint64 offset, qint64 length)
{
    if (!mFile || !mFile->isOpen() || offset < 0 || length <= 0)
        return QByteArray();
    if (!mFile->seek(offset))
        return QByteArray();
    const qint64 fileSize = mFile->size();
    if (offset >= fileSize)
        return QByteArray();
    length = qMin(length, fileSize - offset);
    // A QByteArray holds at most INT_MAX bytes, so a longer request returns only that many.
    QByteArray data(int(qMin<qint64>(length, INT_MAX)), Qt::Uninitialized);
    const qint64 got = mFile->read(data.data(), data.size());
    if (got <= 0)
        return QByteArray();
    data.truncate(int(got));
    return data;
}

qint64 FileBlockInput::readInto(qint64 offset, char *into, qint64 length)
{
    if (!mFile || !mFile->isOpen() || offset < 0 || length <= 0 || !mFile->seek(offset))
        return length == 0 ? 0 : -1;
    qint64 got = 0;
    // The loop goes on because one read may return fewer bytes than asked. It stops at the end of
    // the file or on an error and returns the count read so far.
    while (got < length) {
        const qint64 n = mFile->read(into + got, length - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

qint64 FileBlockInput::size() const
{
    return mFile ? mFile->size() : -1;
}

QString FileBlockInput::path() const
{
    return mFile ? QFileInfo(mFile->fileName()).absoluteFilePath() : QString();
}

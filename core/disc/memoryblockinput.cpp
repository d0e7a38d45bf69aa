/*
 * Serves image reads from a byte array held in memory. open and close only set the flag that
 * readAt checks, and there is no file path.
 */
#include "core/disc/memoryblockinput.h"

MemoryBlockInput::MemoryBlockInput(const QByteArray &data) : mData(data) {}

bool MemoryBlockInput::open()
{
    mOpen = true;
    return true;
}

void MemoryBlockInput::close()
{
    mOpen = false;
}

bool MemoryBlockInput::isOpen() const
{
    return mOpen;
}

QByteArray MemoryBlockInput::readAt(qint64 offset, qint64 length)
{
    if (!mOpen || offset < 0 || length <= 0 || offset >= mData.size())
        return QByteArray();
    // Example: with 10 bytes, offset 8 and length 5 give the last 2.
    return mData.mid(int(offset), int(qMin<qint64>(length, mData.size() - offset)));
}

qint64 MemoryBlockInput::size() const
{
    return mData.size();
}

QString MemoryBlockInput::path() const
{
    return QString();
}

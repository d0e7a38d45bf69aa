#pragma once

#include "core/disc/memoryblockinput.h"

// Image bytes from memory that counts what the readers ask for, so that a
// fuzz target can check the work one lookup or listing may do.
class CountingInput : public MemoryBlockInput
{
public:
    using MemoryBlockInput::MemoryBlockInput;

    QByteArray readAt(qint64 offset, qint64 length) override
    {
        const QByteArray data = MemoryBlockInput::readAt(offset, length);
        bytesRead += data.size();
        return data;
    }

    qint64 bytesRead = 0;
};

#pragma once

#include "core/disc/blockinput.h"

// Image bytes held in memory: test images and fuzz inputs.
class MemoryBlockInput : public BlockInput
{
public:
    explicit MemoryBlockInput(const QByteArray &data);

    bool open() override;
    void close() override;
    bool isOpen() const override;
    QByteArray readAt(qint64 offset, qint64 length) override;
    qint64 size() const override;
    QString path() const override;

private:
    QByteArray mData;
    bool mOpen = false;
};

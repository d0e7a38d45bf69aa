#pragma once

#include "core/disc/blockinput.h"

#include <QFile>
#include <memory>

// Image bytes from a file: either one it opens itself by path, or a QFile that
// somebody else owns (the file server's image of the current transfer).
class FileBlockInput : public BlockInput
{
public:
    explicit FileBlockInput(const QString &imagePath);
    explicit FileBlockInput(QFile *device);

    bool open() override;
    void close() override;
    bool isOpen() const override;
    QByteArray readAt(qint64 offset, qint64 length) override;
    qint64 readInto(qint64 offset, char *into, qint64 length) override;
    qint64 size() const override;
    QString path() const override;

private:
    std::unique_ptr<QFile> mOwnFile;
    QFile *mFile = nullptr;
};

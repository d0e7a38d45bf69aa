#pragma once

// A small tmpfs mounted on a folder while this lives, for a test of a disk
// that fills up. Mounting takes root; isMounted() says whether it worked.

#include <QDir>
#include <QProcess>
#include <QString>

#include <unistd.h>

class TmpfsMount
{
public:
    // size as mount(8) takes it: "64k", "8m".
    TmpfsMount(const QString &path, const QString &size) : m_path(path)
    {
        QDir().mkpath(path);
        m_mounted =
            geteuid() == 0 &&
            QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", path}) == 0;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            QProcess::execute("umount", {m_path});
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

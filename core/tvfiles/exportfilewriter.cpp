/*
 * Writes one export file through its own duplicate descriptor with positioned writes, tracking
 * bytes written, handed to writeback and known to be on disk. Each write error and stop() make
 * later calls return false.
 */
#include "core/tvfiles/exportfilewriter.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

ExportFileWriter::ExportFileWriter(int fd)
{
    if (fd >= 0)
        m_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        m_error = qt_error_string(errno);
}

ExportFileWriter::~ExportFileWriter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ExportFileWriter::fail(int error)
{
    m_error = qt_error_string(error);
    // Stopping too makes sync() refuse afterwards.
    m_stopped = true;
    return false;
}

bool ExportFileWriter::write(const char *data, qint64 size)
{
    if (m_fd < 0 || !m_error.isEmpty())
        return false;
    for (qint64 done = 0; done < size;) {
        if (m_stopped)
            return false;
        // Writing at offset m_written ignores the shared file position of the caller's descriptor;
        // each call writes at most Piece bytes.
        const ssize_t n = ::pwrite(m_fd, data + done, size_t(qMin(size - done, Piece)), m_written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as ENOSPC.
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
        m_written += n;
    }
    // Each 8 MiB written past m_started is handed to writeback.
    if (m_written - m_started >= Window)
        startWriteback();
    return true;
}

// Hints only: a file system without them still gets everything to the disk
// through sync(), which also reports any failed writeback.
void ExportFileWriter::startWriteback()
{
    ::sync_file_range(m_fd, m_started, m_written - m_started, SYNC_FILE_RANGE_WRITE);
    m_started = m_written;
    // Beyond 32 MiB handed over but unsettled, it waits for the oldest 8 MiB windows one by one.
    while (m_started - m_settled > Backlog && !m_stopped) {
        ::sync_file_range(m_fd, m_settled, Window,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                              SYNC_FILE_RANGE_WAIT_AFTER);
        m_settled += Window;
    }
}

bool ExportFileWriter::sync()
{
    if (m_fd < 0 || !m_error.isEmpty() || m_stopped)
        return false;
    if (::fdatasync(m_fd) != 0)
        return fail(errno);
    // A successful fdatasync means every byte written so far is on the disk.
    m_settled = m_written;
    return true;
}

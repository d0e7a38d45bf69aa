#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>

// Writes one exported file's bytes, in order, to an open file and puts them
// on the disk. Its calls block, so the export queue makes them on a thread
// of its own; stop() may come from any thread.
//
// The disk starts writing as the bytes arrive rather than at the end: every
// Window bytes are handed to writeback at once (sync_file_range), and once
// more than Backlog bytes handed over are not yet on the disk, the writer
// waits for the oldest. So the final sync waits for little, and a disk slower
// than the network slows the transfer instead of filling the page cache.
class ExportFileWriter
{
public:
    // Bytes per write(2). The kernel sizes page-cache folios by the write,
    // and on the development VM, which hands free memory back to its host,
    // writes of 512 KiB and more into fresh memory cost 7 to 15 times the
    // kernel time of 32 KiB ones (curl writes 16 KiB).
    static constexpr qint64 Piece = 32 * 1024;
    static constexpr qint64 Window = 8 * 1024 * 1024;
    static constexpr qint64 Backlog = 4 * Window;

    // Writes through a duplicate of fd, which stays the caller's.
    explicit ExportFileWriter(int fd);
    ~ExportFileWriter();
    ExportFileWriter(const ExportFileWriter &) = delete;
    ExportFileWriter &operator=(const ExportFileWriter &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Appends size bytes; false when they were not all written (errorString)
    // or the writer was stopped.
    bool write(const char *data, qint64 size);
    // Waits until everything written is on the disk; false when it is not.
    bool sync();
    // Later and unfinished writes give up; safe from any thread.
    void stop() { m_stopped = true; }
    QString errorString() const { return m_error; }

private:
    bool fail(int error);
    void startWriteback();

    int m_fd = -1;
    std::atomic<bool> m_stopped{false};
    qint64 m_written = 0; // bytes in the file
    qint64 m_started = 0; // bytes handed to writeback
    qint64 m_settled = 0; // bytes known to be on the disk
    QString m_error;
};

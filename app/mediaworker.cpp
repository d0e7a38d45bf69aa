// lumavane-mediaworker: reads media files for the program (MediaWorker runs
// it). Requests arrive one per line on standard input, each answered by one
// line on standard output (MediaWorkerWire); it ends when its input closes or
// the program is gone. libavformat and libavcodec live here only, so a file
// that crashes or hangs a decoder costs this process and not the program.

#include "core/media/mediafileprobe.h"
#include "core/media/mediaworkerwire.h"
#include "core/media/thumbnailer.h"

#include <QByteArray>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray answer(const MediaWorkerWire::Request &request)
{
    switch (request.kind) {
    case MediaWorkerWire::Request::Probe: {
        qint64 size = -1;
        qint64 mtime = 0;
        const MediaInfo info = MediaFileProbe::probe(request.path, &size, &mtime);
        return MediaWorkerWire::probeAnswer(size, mtime, info);
    }
    case MediaWorkerWire::Request::Thumbnail: {
        const QByteArray jpeg = Thumbnailer::make(request.path);
        QSaveFile out(request.out);
        const bool ok = !jpeg.isEmpty() && out.open(QIODevice::WriteOnly) &&
                        out.write(jpeg) == jpeg.size() && out.commit();
        return MediaWorkerWire::thumbnailAnswer(ok);
    }
    case MediaWorkerWire::Request::Invalid:
        break;
    }
    // Still one line per request, so the program's count stays right.
    return MediaWorkerWire::thumbnailAnswer(false);
}

} // namespace

int main()
{
    // Gone with the program, even when it was killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Metadata is background work: requests to the program (a TV browsing,
    // a transfer) come first, for the processor and for the disk (the lowest
    // level of the best-effort I/O class).
    setpriority(PRIO_PROCESS, 0, 10);
    constexpr int ioprioClassBestEffort = 2;
    constexpr int ioprioClassShift = 13;
    syscall(SYS_ioprio_set, 1 /* IOPRIO_WHO_PROCESS */, 0,
            (ioprioClassBestEffort << ioprioClassShift) | 7);
    QByteArray pending;
    char chunk[16 * 1024];
    for (;;) {
        QByteArray line;
        const MediaWorkerWire::Take took = MediaWorkerWire::takeLine(&pending, &line);
        if (took == MediaWorkerWire::Take::TooLong)
            return 1;
        if (took == MediaWorkerWire::Take::Nothing) {
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return 0;
            pending.append(chunk, int(got));
            continue;
        }
        const QByteArray reply = answer(MediaWorkerWire::parseRequest(line));
        if (fwrite(reply.constData(), 1, size_t(reply.size()), stdout) != size_t(reply.size()) ||
            fflush(stdout) != 0)
            return 1;
    }
}

/* A client of the Wayland capture for the tests, run as the desktop's user inside its session:
 *
 *   wlcast cast FRAMES [TOKENFILE]
 *       portalgrab alone: prints "ready WIDTH HEIGHT HANDSHAKE_MS" once the size is known, then,
 *       after FRAMES new pictures (none for 0), "frames N FIRST_MS FPS CPU_PERCENT DMABUF
 *       CURSOR" and "pixel B G R" (the picture's centre). A negative result prints
 *       "result R" and exits with 3.
 *   wlcast mirror ADDRESS [TOKENFILE]
 *       a mirroring session to ADDRESS: prints "status CODE KIND VALUE" for each status code,
 *       and stops when standard input closes; then prints "cpu CPU_PERCENT SECONDS".
 */
#include <mirror.h>
#include <portalgrab.h>

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static double seconds_now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static double cpu_seconds(void)
{
    struct rusage r;
    getrusage(RUSAGE_SELF, &r);
    return (double)r.ru_utime.tv_sec + (double)r.ru_utime.tv_usec / 1e6 +
           (double)r.ru_stime.tv_sec + (double)r.ru_stime.tv_usec / 1e6;
}

static int cast(int frames, const char *tokenFile)
{
    PortalgrabCapture *c = PortalgrabCreate(tokenFile);
    if (c == NULL) {
        return 2;
    }
    int32_t w = 0, h = 0;
    int rc = PortalgrabWait(c, 30000, &w, &h);
    if (rc != PORTALGRAB_OK) {
        printf("result %d\n", rc);
        PortalgrabRelease(c);
        return 3;
    }
    PortalgrabStats st;
    PortalgrabGetStats(c, &st);
    printf("ready %d %d %d\n", w, h, st.handshakeMs);
    fflush(stdout);
    const unsigned char *picture = NULL;
    int got = 0;
    double start = 0, cpuStart = 0;
    while (got < frames) {
        rc = Portalgrab(c, 30000, &picture);
        if (rc < 0) {
            printf("result %d\n", rc);
            PortalgrabRelease(c);
            return 3;
        }
        if (rc == PORTALGRAB_NEW && got++ == 0) {
            /* The rate counts from the first picture. */
            start = seconds_now();
            cpuStart = cpu_seconds();
        }
        if (rc == PORTALGRAB_OK) {
            printf("result timeout\n");
            PortalgrabRelease(c);
            return 3;
        }
    }
    if (frames > 0) {
        double wall = seconds_now() - start, cpu = cpu_seconds() - cpuStart;
        PortalgrabGetStats(c, &st);
        printf("frames %lld %d %.1f %.1f %d %d\n", (long long)st.frames, st.firstFrameMs,
               wall > 0 ? (frames - 1) / wall : 0.0, wall > 0 ? 100.0 * cpu / wall : 0.0, st.dmabuf,
               st.cursor);
        const unsigned char *p = picture + ((size_t)(h / 2) * (size_t)w + (size_t)(w / 2)) * 4;
        printf("pixel %u %u %u\n", p[0], p[1], p[2]);
    }
    PortalgrabRelease(c);
    return 0;
}

static void on_status(int32_t code, int32_t kind, int32_t value)
{
    printf("status %d %d %d\n", code, kind, value);
    fflush(stdout);
}

static int mirror(const char *address, const char *tokenFile)
{
    SetMirrorRestoreFile(tokenFile);
    double start = seconds_now();
    MirrorSession *s = StartMirror(address, 0, 0, 1, on_status);
    if (s == NULL) {
        printf("start failed\n");
        return 2;
    }
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    StopMirror(s);
    double wall = seconds_now() - start;
    printf("cpu %.1f %.1f\n", wall > 0 ? 100.0 * cpu_seconds() / wall : 0.0, wall);
    return 0;
}

int main(int argc, char **argv)
{
    setvbuf(stdout, NULL, _IOLBF, 0);
    if (argc >= 3 && strcmp(argv[1], "cast") == 0) {
        return cast(atoi(argv[2]), argc > 3 ? argv[3] : NULL);
    }
    if (argc >= 3 && strcmp(argv[1], "mirror") == 0) {
        return mirror(argv[2], argc > 3 ? argv[3] : NULL);
    }
    fprintf(stderr, "usage: wlcast cast FRAMES [TOKENFILE] | wlcast mirror ADDRESS [TOKENFILE]\n");
    return 2;
}

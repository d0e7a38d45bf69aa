// How soon standard players show the mirrored screen's live stream: the time from starting a
// player on the stream's URL to its first picture of the current screen, then glass to glass
// while it plays. The PC's screen is a private Xvfb; each player draws full screen on a second
// one, the TV's, read back for the block code at the top left (bench/dlna/screencodes.h).
//
// Two senders take turns on the same screen and player, a fresh one each round:
//  - ours: the program's session (TvSession: its file server on loopback and mirroring with
//    the stream offered, no TV: the stream is the only sink) at GET /mirror.ts, in a process of
//    its own (this program with --serve);
//  - the pipeline a user would build instead: ffmpeg x11grab, libx264 ultrafast zerolatency at
//    8 Mbit/s, MPEG-TS served by ffmpeg's own HTTP server (one client, started fresh).
// Contents: a still desktop (a code painted before the player starts, then a new one every
// 3 s, so that "current" can be checked) and a moving one (a new code 30 times a second).
// The first picture of the current screen is the first code on the TV's screen that was on the
// PC's at or after the player's start; a player that shows none within 30 s fails (30 s).
// Latency: from each code painted to its first showing (a code never shown waits for the next
// one shown), the codes of 4 s from 1 s after the first picture (moving) or the next two codes
// (still). Then the cost of the full rate on a still desktop: sender CPU and the stream's bytes/s
// with one reader (curl) and none.
//
// Prints each target as a "target |" line; exits 2 when one is missed, 1 when it could not run.
// Usage (as root): tests/net/netns-run -- build/bench/dlna/streamjoin_bench
//                  [--rounds N] [--players a,b] [--contents still,moving] [--cost-rounds N]
//                  [--pipeline-wait SECONDS (before its player starts; default 0)]

#include "screencodes.h"
#include "xvfb.h"

#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlivestream.h"
#include "core/session/tvsession.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Width = 1280, Height = 720, Rate = 30;
constexpr int64_t StillPeriodUs = 3000000;
constexpr int64_t FailUs = 30000000;

// ---- The program's sender (--serve) ----

// Runs the session with the stream offered and no TV; prints "port N" once the stream has
// begun; ends when its standard input closes.
int serve()
{
    QTemporaryDir dir;
    Config config(dir.filePath("lumavane.cfg"));
    TvSession session(config);
    if (!session.fileServer()->listen(QHostAddress::LocalHost, 0)) {
        fprintf(stderr, "the file server did not listen\n");
        return 1;
    }
    session.mirror()->setOfferStream(true);
    session.mirror()->startLive(QString());
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (session.mirrorStream()->format().width > 0) {
            ready.stop();
            printf("port %d\n", session.fileServer()->serverPort());
            fflush(stdout);
        }
    });
    ready.start(10);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (read(0, &c, 1) <= 0)
            QCoreApplication::quit();
    });
    QCoreApplication::exec();
    session.mirror()->stop();
    return 0;
}

// ---- Processes ----

double processCpu(pid_t pid)
{
    char path[64], text[1024];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = fopen(path, "r");
    if (!f)
        return 0;
    const size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    const char *p = strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    if (!p ||
        sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// A child in a process group of its own, with pipes to its standard input and from its
// standard output when asked; its errors go to /dev/null.
struct Child
{
    pid_t pid = -1;
    int in = -1, out = -1;

    bool start(const std::vector<std::string> &argv, const std::vector<std::string> &env,
               bool pipeIn, bool pipeOut)
    {
        int i[2] = {-1, -1}, o[2] = {-1, -1};
        if ((pipeIn && pipe2(i, O_CLOEXEC) != 0) || (pipeOut && pipe2(o, O_CLOEXEC) != 0))
            return false;
        // Made before the fork: the painter and reader threads may hold malloc's lock then.
        std::vector<std::string> environment = env;
        for (char **e = environ; *e; ++e) {
            const char *eq = strchr(*e, '=');
            const size_t name = eq ? size_t(eq - *e) + 1 : strlen(*e);
            if (std::none_of(env.begin(), env.end(), [&](const std::string &x) {
                    return x.compare(0, name, *e, name) == 0;
                }))
                environment.push_back(*e);
        }
        std::vector<char *> args, envp;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string &e : environment)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            dup2(pipeIn ? i[0] : null, 0);
            dup2(pipeOut ? o[1] : null, 1);
            dup2(null, 2);
            execvpe(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(null);
        if (pipeIn) {
            close(i[0]);
            in = i[1];
        }
        if (pipeOut) {
            close(o[1]);
            out = o[0];
        }
        return pid > 0;
    }

    // Reaps it when it has ended.
    bool running()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }

    // Closes its input (ours ends then), then SIGINT, then SIGKILL to its group.
    void stop()
    {
        const bool hadInput = in >= 0;
        if (hadInput)
            close(in);
        in = -1;
        if (pid > 0) {
            int status;
            bool ended = false;
            for (int sig : {0, SIGINT, SIGKILL}) {
                if (sig == 0 && !hadInput)
                    continue;
                if (sig != 0)
                    kill(-pid, sig);
                const int64_t until = nowUs() + 3000000;
                while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && nowUs() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (ended)
                    break;
            }
        }
        pid = -1;
        if (out >= 0)
            close(out);
        out = -1;
    }
};

int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// A socket listens on 127.0.0.1:port (ffmpeg's server: a test connection would be its client).
bool listening(int port)
{
    FILE *f = fopen("/proc/net/tcp", "r");
    if (!f)
        return false;
    char line[512];
    char want[32];
    snprintf(want, sizeof want, "0100007F:%04X", port);
    bool found = false;
    while (!found && fgets(line, sizeof line, f)) {
        char local[64], remote[64];
        unsigned state;
        if (sscanf(line, " %*d: %63s %63s %x", local, remote, &state) == 3)
            found = state == 0x0A && strcmp(local, want) == 0;
    }
    fclose(f);
    return found;
}

// ---- Senders ----

enum Sender
{
    Ours,
    Pipeline,
    Senders
};
const char *const senderNames[Senders] = {"lumavane", "ffmpeg pipeline"};

// Starts a sender on the PC's screen (ours keeps its files in home); url gets where the stream
// is. False when it did not come up within 20 s.
bool startSender(Sender kind, const char *display, const std::string &home, Child &c,
                 std::string &url)
{
    const std::string displayEnv = std::string("DISPLAY=") + display;
    const int64_t until = nowUs() + 20000000;
    if (kind == Pipeline) {
        const int port = freePort();
        url = "http://127.0.0.1:" + std::to_string(port) + "/mirror.ts";
        // As a user writes it; 4:2:0 as ours (x11grab's pixels would make libx264 pick 4:4:4).
        if (!c.start({"ffmpeg",      "-nostdin",   "-v",      "error",     "-f",
                      "x11grab",     "-framerate", "30",      "-i",        display,
                      "-c:v",        "libx264",    "-preset", "ultrafast", "-tune",
                      "zerolatency", "-b:v",       "8M",      "-pix_fmt",  "yuv420p",
                      "-f",          "mpegts",     "-listen", "1",         url},
                     {displayEnv}, false, false))
            return false;
        while (!listening(port)) {
            if (nowUs() > until || !c.running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    const std::string &h = home;
    if (!c.start({"/proc/self/exe", "--serve"},
                 {displayEnv, "HOME=" + h, "XDG_DATA_HOME=" + h, "XDG_CACHE_HOME=" + h,
                  "XDG_CONFIG_HOME=" + h, "TMP=" + h},
                 true, true))
        return false;
    std::string line;
    char ch;
    pollfd wait{c.out, POLLIN, 0};
    while (poll(&wait, 1, int(std::max<int64_t>(0, until - nowUs()) / 1000)) == 1 &&
           read(c.out, &ch, 1) == 1 && ch != '\n')
        line += ch;
    int port = 0;
    if (sscanf(line.c_str(), "port %d", &port) != 1)
        return false;
    url = "http://127.0.0.1:" + std::to_string(port) + "/mirror.ts";
    return true;
}

// ---- Players ----

struct Player
{
    const char *name;
    std::vector<std::string> (*args)(const std::string &url);
};

std::vector<std::string> vlc(std::vector<std::string> args)
{
    // VLC does not run as root; nobody may draw on the TV's screen (its Xvfb takes anyone).
    if (getuid() == 0)
        args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   "env", "HOME=/tmp"});
    return args;
}

// Each draws full screen without sound (the benchmark has no sound device), as a user who
// wants little delay, or one who just opens the URL, would run it.
const Player players[] = {
    {"ffplay low-delay",
     [](const std::string &u) -> std::vector<std::string> {
         return {"ffplay",  "-v",       "error",  "-an",       "-fs",
                 "-fflags", "nobuffer", "-flags", "low_delay", u};
     }},
    {"ffplay",
     [](const std::string &u) -> std::vector<std::string> {
         return {"ffplay", "-v", "error", "-an", "-fs", u};
     }},
    {"mpv low-latency",
     [](const std::string &u) -> std::vector<std::string> {
         return {"mpv",      "--no-config", "--really-quiet", "--no-audio",
                 "--vo=x11", "--fs",        "--osd-level=0",  "--profile=low-latency",
                 u};
     }},
    {"mpv",
     [](const std::string &u) -> std::vector<std::string> {
         return {"mpv",      "--no-config", "--really-quiet", "--no-audio",
                 "--vo=x11", "--fs",        "--osd-level=0",  u};
     }},
    {"vlc",
     [](const std::string &u) -> std::vector<std::string> {
         return vlc({"cvlc", "--intf=dummy", "--no-audio", "--vout=xcb_x11", "--fullscreen",
                     "--no-video-title-show", u});
     }},
};

// ---- Rounds ----

enum Content
{
    Still,
    Moving,
    Contents
};
const char *const contentNames[Contents] = {"still", "moving"};

struct Round
{
    bool failed = false;
    double firstMs = FailUs / 1000.0, latencyMs = -1, missedPercent = 0;
};

// The earliest showing of a code from index from on, or 0.
int64_t firstShown(const CodeTimeline &t, int from, int *code = nullptr)
{
    int64_t first = 0;
    for (int n = std::max(from, 1); n < t.next; ++n) {
        const int64_t at = t.shown[size_t(n)];
        if (at != 0 && (first == 0 || at < first)) {
            first = at;
            if (code)
                *code = n;
        }
    }
    return first;
}

void waitFor(const std::function<bool()> &done, int64_t timeoutUs)
{
    const int64_t until = nowUs() + timeoutUs;
    while (!done() && nowUs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

Round runRound(Sender sender, const Player &player, Content content, const xvfb &pc, const xvfb &tv,
               const std::string &home, int64_t pipelineWaitUs, int base)
{
    Round r;
    CodeTimeline t(base);
    std::thread painter(paintCodes, pc.display, Width, Height,
                        content == Still ? StillPeriodUs : 1000000 / Rate, &t);
    std::thread reader(readCodes, tv.display, &t);
    Child s, p;
    std::string url;
    // On the still desktop the player starts once the latest code has been on the screen for
    // 1.5 s (the next comes 1.5 s later).
    auto still = [&] {
        return content == Moving ||
               (t.current() > 0 && nowUs() - t.painted[size_t(t.current())] >= 1500000);
    };
    // ffmpeg grabs from its start on, but encodes only once its client came, catching up on
    // the time it waited: its player starts at once (unless told to wait), the pipeline's best
    // case. Ours runs 2 s first, as a session does before someone opens its stream.
    const int64_t wait = sender == Pipeline ? pipelineWaitUs : 2000000;
    if (sender == Pipeline)
        waitFor(still, 10000000);
    if (!startSender(sender, pc.display, home, s, url)) {
        fprintf(stderr, "%s did not start\n", senderNames[sender]);
        r.failed = true;
        t.stop = true;
    } else {
        const int64_t settled = nowUs() + wait;
        waitFor([&] { return nowUs() >= settled && still(); }, 10000000);
        const int current = t.current();
        const int64_t started = nowUs();
        p.start(player.args(url), {std::string("DISPLAY=") + tv.display, "SDL_AUDIODRIVER=dummy"},
                false, false);
        waitFor([&] { return firstShown(t, current) != 0 || !p.running(); }, FailUs);
        const int64_t first = firstShown(t, current);
        if (first == 0) {
            r.failed = true;
        } else {
            r.firstMs = double(first - started) / 1000;
            // The steady part.
            int from, to;
            if (content == Moving) {
                waitFor([&] { return nowUs() >= first + 1000000; }, 2000000);
                from = t.next;
                to = from + 4 * Rate;
            } else {
                waitFor([&] { return nowUs() >= first + 500000; }, 1000000);
                from = t.next;
                to = from + 2;
            }
            waitFor([&] { return t.next >= to; }, 10000000);
            // The last code's way to the screen (or the next one's): ffplay without flags shows
            // the screen some 5 s late.
            waitFor([&] { return firstShown(t, to - 1) != 0; }, 12000000);
            std::vector<double> latency;
            int missed = 0;
            for (int n = from; n < to; ++n) {
                missed += t.shown[size_t(n)] == 0;
                int m = n;
                while (m < t.next && t.shown[size_t(m)] == 0)
                    ++m;
                if (m < t.next)
                    latency.push_back(double(t.shown[size_t(m)] - t.painted[size_t(n)]) / 1000);
            }
            r.latencyMs = latency.empty() ? -1 : percentile(latency, 0.5);
            r.missedPercent = 100.0 * missed / (to - from);
        }
        t.stop = true;
    }
    p.stop();
    s.stop();
    painter.join();
    reader.join();
    return r;
}

struct Summary
{
    std::vector<double> first, latency, missed;
    int failures = 0;
};

QString spread(const std::vector<double> &v, int decimals = 0)
{
    if (v.empty())
        return "-";
    return QString("%1 (%2–%3)")
        .arg(percentile(v, 0.5), 0, 'f', decimals)
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', decimals)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', decimals);
}

double loadAverage()
{
    double load = -1;
    if (FILE *f = fopen("/proc/loadavg", "r")) {
        if (fscanf(f, "%lf", &load) != 1)
            load = -1;
        fclose(f);
    }
    return load;
}

// ---- The cost of the full rate ----

struct Cost
{
    std::vector<double> cpuNone, cpuOne, bytesOne;
};

// Over 5 s after 3 s: the sender's CPU with no reader, then with curl reading the stream.
void measureCost(Sender sender, const xvfb &pc, const std::string &home, int base, Cost &cost)
{
    CodeTimeline t(base);
    std::thread painter(paintCodes, pc.display, Width, Height, int64_t(3600) * 1000000, &t);
    Child s, curl;
    std::string url;
    if (startSender(sender, pc.display, home, s, url)) {
        auto cpuOver = [&](std::function<int64_t()> bytes, double *perSecond) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const double cpu0 = processCpu(s.pid);
            const int64_t b0 = bytes(), t0 = nowUs();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            const double seconds = double(nowUs() - t0) / 1e6;
            if (perSecond)
                *perSecond = double(bytes() - b0) / seconds;
            return 100 * (processCpu(s.pid) - cpu0) / seconds;
        };
        cost.cpuNone.push_back(cpuOver([] { return int64_t(0); }, nullptr));
        std::atomic<int64_t> received{0};
        curl.start({"curl", "-s", "-N", "-o", "-", url}, {}, false, true);
        std::thread count([&] {
            char buffer[65536];
            ssize_t n;
            while ((n = read(curl.out, buffer, sizeof buffer)) > 0)
                received += n;
        });
        double rate = 0;
        cost.cpuOne.push_back(cpuOver([&] { return received.load(); }, &rate));
        cost.bytesOne.push_back(rate / 1000);
        kill(-curl.pid, SIGINT);
        count.join();
    }
    curl.stop();
    s.stop();
    t.stop = true;
    painter.join();
}

} // namespace

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && strcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return serve();
    }
    QCoreApplication app(argc, argv);
    int rounds = 5, costRounds = 3;
    int64_t pipelineWaitUs = 0;
    QStringList wantedPlayers, wantedContents{"still", "moving"};
    for (const Player &p : players)
        wantedPlayers << p.name;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--pipeline-wait") == 0)
            pipelineWaitUs = int64_t(atof(argv[i + 1]) * 1e6);
        else if (qstrcmp(argv[i], "--cost-rounds") == 0)
            costRounds = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--players") == 0)
            wantedPlayers = QString(argv[i + 1]).split(',');
        else if (qstrcmp(argv[i], "--contents") == 0)
            wantedContents = QString(argv[i + 1]).split(',');
    }
    if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_PC")) {
        fprintf(stderr, "run inside tests/net/netns-run\n");
        return 1;
    }
    QTemporaryDir homeDir;
    const std::string home = homeDir.path().toStdString();
    static const char *const anyone[] = {"-ac", nullptr};
    xvfb pc{}, tv{};
    if (xvfb_start(&pc, Width, Height, nullptr) != 0 ||
        xvfb_start(&tv, Width, Height, anyone) != 0) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    printf("Players opening the live stream, %dx%d, %d pictures/s; %d rounds per case, the "
           "senders taking turns (medians, range); load average %.1f\n",
           Width, Height, Rate, rounds, loadAverage());
    fflush(stdout);
    int base = 0, missed = 0;
    for (int c = 0; c < Contents; ++c) {
        if (!wantedContents.contains(contentNames[c]))
            continue;
        for (const Player &player : players) {
            if (!wantedPlayers.contains(player.name))
                continue;
            Summary sum[Senders];
            for (int round = 0; round < rounds; ++round)
                for (int i = 0; i < Senders; ++i) {
                    const Sender s = Sender((round + i) % Senders);
                    const Round r =
                        runRound(s, player, Content(c), pc, tv, home, pipelineWaitUs, base);
                    base += CodeTimeline::MaxCodes;
                    sum[s].first.push_back(r.firstMs);
                    sum[s].failures += r.failed;
                    if (r.latencyMs >= 0)
                        sum[s].latency.push_back(r.latencyMs);
                    if (!r.failed)
                        sum[s].missed.push_back(r.missedPercent);
                    fprintf(stderr, "  %s, %s, %s: first picture %.0f ms%s, latency %.0f ms\n",
                            contentNames[c], player.name, senderNames[s], r.firstMs,
                            r.failed ? " (failed)" : "", r.latencyMs);
                }
            printf("%s desktop, %s (load average %.1f):\n", contentNames[c], player.name,
                   loadAverage());
            for (int s = 0; s < Senders; ++s)
                printf("  %-16s first picture %s ms, %d of %d failed; glass to glass %s ms, "
                       "codes never shown %s %%\n",
                       senderNames[s], qPrintable(spread(sum[s].first)), sum[s].failures, rounds,
                       qPrintable(spread(sum[s].latency)), qPrintable(spread(sum[s].missed, 1)));
            const double ours = percentile(sum[Ours].first, 0.5);
            const double theirs = percentile(sum[Pipeline].first, 0.5);
            const bool fast = ours <= theirs + 1000;
            printf("target | dlna: %s desktop, %s: first picture, lumavane (ffmpeg pipeline), "
                   "median | %.0f ms (%.0f ms) | <= %.0f ms | %s\n",
                   contentNames[c], player.name, ours, theirs, theirs + 1000,
                   fast ? "met" : "missed");
            // Where the pipeline played in any round, ours plays in every one.
            const bool plays = sum[Ours].failures == 0 || sum[Pipeline].failures == rounds;
            printf("target | dlna: %s desktop, %s: lumavane's rounds without a picture in 30 s "
                   "(ffmpeg pipeline's) | %d (%d) | 0 | %s\n",
                   contentNames[c], player.name, sum[Ours].failures, sum[Pipeline].failures,
                   plays ? "met" : "missed");
            fflush(stdout);
            missed += !fast + !plays;
        }
    }

    if (costRounds > 0) {
        Cost cost[Senders];
        for (int round = 0; round < costRounds; ++round)
            for (int i = 0; i < Senders; ++i) {
                const Sender s = Sender((round + i) % Senders);
                measureCost(s, pc, home, base, cost[s]);
                base += CodeTimeline::MaxCodes;
            }
        printf("The full rate on a still desktop, %d rounds (load average %.1f): sender CPU in %% "
               "of one core, the stream in kB/s\n",
               costRounds, loadAverage());
        for (int s = 0; s < Senders; ++s)
            printf("  %-16s no reader: CPU %s; one reader (curl): CPU %s, %s kB/s\n",
                   senderNames[s], qPrintable(spread(cost[s].cpuNone, 1)),
                   qPrintable(spread(cost[s].cpuOne, 1)), qPrintable(spread(cost[s].bytesOne)));
    }
    xvfb_stop(&tv);
    xvfb_stop(&pc);
    return missed > 0 ? 2 : 0;
}

#pragma once

// Real DLNA renderers for the tests and benchmarks, each in a tv namespace of
// tests/net/netns-run: gmediarender (libupnp and GStreamer) and rygel with its
// playbin plugin (GUPnP), both with fake audio and video sinks that keep the
// clock (so a clip plays for its length), and fixture media made by ffmpeg.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

struct DlnaPeers
{
    // gmediarender in namespace ns, advertised as name; its UDN in *udn.
    static QProcess *startGmediarender(const QString &ns, const QString &name, QString *udn,
                                       const QString &logFile)
    {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        *udn = QStringLiteral("uuid:") + uuid;
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(logFile);
        p->start(QStringLiteral("ip"),
                 {"netns", "exec", ns, "gmediarender", "-f", name, "-u", uuid, "-I", "eth0",
                  "--gstout-audiosink=fakeaudiosink", "--gstout-videosink=fakevideosink",
                  "--logfile", logFile + ".gmr"});
        return p;
    }

    // rygel with only its playbin renderer, in namespace ns, titled name.
    // Its configuration, cache and state live in dir.
    static QProcess *startRygel(const QString &ns, const QString &name, const QString &dir,
                                const QString &logFile)
    {
        // Rygel takes the renderer's title only from the user configuration.
        QDir().mkpath(dir + "/config");
        QFile conf(dir + "/config/rygel.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write("[general]\nipv6=false\nenable-transcoding=false\n"
                   "media-engine=librygel-media-engine-gst.so\ninterface=eth0\nport=0\n"
                   "log-level=*:3\nallow-upload=false\nallow-deletion=false\n"
                   "acl-fallback-policy=true\n[Renderer]\nimage-timeout=15\n"
                   "[Tracker3]\nenabled=false\n[Tracker]\nenabled=false\n[LMS]\nenabled=false\n"
                   "[MediaExport]\nenabled=false\n[External]\nenabled=false\n"
                   "[MPRIS]\nenabled=false\n[GstLaunch]\nenabled=false\n"
                   "[Playbin]\nenabled=true\ntitle=" +
                   name.toUtf8() + "\n");
        conf.close();
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->setStandardOutputFile(logFile);
        p->start(QStringLiteral("ip"),
                 {"netns", "exec", ns, "env", "HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config",
                  "XDG_CACHE_HOME=" + dir + "/cache", "XDG_DATA_HOME=" + dir + "/data",
                  // autovideosink and autoaudiosink pick the fake sinks.
                  "GST_PLUGIN_FEATURE_RANK=fakevideosink:MAX,fakeaudiosink:MAX", "rygel", "-c",
                  dir + "/config/rygel.conf", "-n", "eth0"});
        return p;
    }

    static void stop(QProcess *p)
    {
        if (!p)
            return;
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished(2000);
        delete p;
    }

    // ffmpeg makes a clip of seconds: "video" (H.264 and AAC in MP4, 320x240, its index at the
    // end), "music" (MP3), "picture" (JPEG 640x360). False when ffmpeg fails.
    static bool makeMedia(const QString &kind, const QString &path, int seconds = 20)
    {
        QStringList args{"-v", "error", "-y"};
        const QString d = QString::number(seconds);
        // The video is noise, coded losslessly, so that it is large (a few MB
        // a second): a renderer cannot have it whole before it asks for the
        // index at its end (MP4's moov) with a byte range.
        if (kind == "video")
            args << QStringList{
                "-f",
                "lavfi",
                "-i",
                "testsrc2=size=320x240:rate=25:duration=" + d + ",noise=alls=60:allf=t",
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=440:duration=" + d,
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-qp",
                "0",
                "-pix_fmt",
                "yuv420p",
                "-g",
                "25",
                "-c:a",
                "aac",
                "-shortest",
                path};
        else if (kind == "music")
            args << "-f"
                 << "lavfi"
                 << "-i"
                 << "sine=frequency=440:duration=" + d << "-c:a"
                 << "libmp3lame"
                 << "-b:a"
                 << "128k" << path;
        else
            args << "-f"
                 << "lavfi"
                 << "-i"
                 << "testsrc=size=640x360:rate=1:duration=1"
                 << "-frames:v"
                 << "1" << path;
        return QProcess::execute(QStringLiteral("ffmpeg"), args) == 0 && QFile::exists(path);
    }
};

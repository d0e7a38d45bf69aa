#pragma once

// The shares the media server tests browse, made by real tools: ffmpeg for
// the media, xorriso for a DVD image (a title set split over three VOBs, a
// second, shorter one), mkudffs and udfclient for a Blu-ray-like UDF image
// (two streams), plus what must never show: a text file, a hidden video, a
// link that leads out of the share, and a second share that is not ticked.

#include "../disc/disctestutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

struct MediaFixture
{
    QString root;    // holds everything
    QString movies;  // share 0, ticked
    QString other;   // share 1, not ticked
    QString outside; // no share
    QString dvdSource;
    QString bdSource;
    // VTS_01 is split at these sizes; VTS_02 is one smaller part.
    static constexpr qint64 vts1Parts[2] = {500000, 500000};

    static bool ffmpeg(const QStringList &args)
    {
        QStringList all{"-v", "error", "-y"};
        all << args;
        return QProcess::execute("ffmpeg", all) == 0;
    }

    // Splits file into parts of the sizes given (the last takes the rest).
    static bool split(const QString &file, const QStringList &parts, const QList<qint64> &sizes)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        for (int i = 0; i < parts.size(); ++i) {
            QFile out(parts.at(i));
            if (!out.open(QIODevice::WriteOnly))
                return false;
            const QByteArray bytes = i + 1 < parts.size() ? in.read(sizes.at(i)) : in.readAll();
            if (bytes.isEmpty() || out.write(bytes) != bytes.size())
                return false;
        }
        return true;
    }

    bool make(const QString &base)
    {
        root = base;
        movies = root + "/Movies ü";
        other = root + "/Other";
        outside = root + "/outside";
        dvdSource = root + "/src-dvd";
        bdSource = root + "/src-bd";
        for (const QString &d :
             {movies + "/Clips", movies + "/Sub/deeper", other, outside, dvdSource + "/VIDEO_TS",
              dvdSource + "/AUDIO_TS", bdSource + "/BDMV/STREAM"})
            if (!QDir().mkpath(d))
                return false;
        const QStringList video{
            "-f",       "lavfi",   "-i",       "testsrc=size=320x240:rate=25:duration=4",
            "-f",       "lavfi",   "-i",       "sine=frequency=440:duration=4",
            "-c:v",     "libx264", "-preset",  "ultrafast",
            "-pix_fmt", "yuv420p", "-g",       "25",
            "-c:a",     "aac",     "-shortest"};
        if (!ffmpeg(QStringList(video) << movies + "/Clips/clip #1 ü.mp4") ||
            !ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=3", "-c:a", "libmp3lame",
                     movies + "/song.mp3"}) ||
            !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x360:rate=1:duration=1", "-frames:v",
                     "1", movies + "/photo.jpg"}) ||
            !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v",
                     "libx264", "-preset", "ultrafast", movies + "/Sub/deeper/deep.mkv"}) ||
            !ffmpeg(QStringList(video) << "-f"
                                       << "mpegts"
                                       << "-mpegts_m2ts_mode"
                                       << "1" << bdSource + "/BDMV/STREAM/00001.m2ts") ||
            !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v",
                     "libx264", "-preset", "ultrafast", "-f", "mpegts", "-mpegts_m2ts_mode", "1",
                     bdSource + "/BDMV/STREAM/00002.m2ts"}) ||
            !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=12", "-f", "lavfi",
                     "-i", "sine=frequency=500:duration=12", "-c:v", "mpeg2video", "-b:v", "2000k",
                     "-c:a", "mp2", "-shortest", "-f", "vob", root + "/title1.vob"}))
            return false;
        // The DVD: title set 1 over three parts (the sizes above), set 2 in one.
        const QString vts = dvdSource + "/VIDEO_TS/";
        if (QFileInfo(root + "/title1.vob").size() <= vts1Parts[0] + vts1Parts[1] ||
            !split(root + "/title1.vob",
                   {vts + "VTS_01_1.VOB", vts + "VTS_01_2.VOB", vts + "VTS_01_3.VOB"},
                   {vts1Parts[0], vts1Parts[1]}) ||
            !DiscTestUtil::writePatternFile(vts + "VTS_02_1.VOB", 300000, 2) ||
            !DiscTestUtil::writePatternFile(vts + "VTS_01_0.VOB", 20000, 3) ||
            !DiscTestUtil::writePatternFile(vts + "VIDEO_TS.IFO", 12288, 4) ||
            !DiscTestUtil::writePatternFile(vts + "VTS_01_0.IFO", 12288, 5) ||
            !DiscTestUtil::writePatternFile(bdSource + "/BDMV/index.bdmv", 300, 6))
            return false;
        if (!DiscTestUtil::makeIso(dvdSource, movies + "/dvd.iso", {"-J"}))
            return false;
        if (!DiscTestUtil::makeUdf(bdSource, movies + "/bd.iso", 24))
            return false;
        // Never shown: a text file, a hidden video, a link out of the share,
        // and whatever lies in the share that is not ticked or outside.
        if (!DiscTestUtil::writePatternFile(movies + "/notes.txt", 100, 7) ||
            !QFile::copy(movies + "/Clips/clip #1 ü.mp4", movies + "/.hidden.mp4") ||
            !QFile::copy(movies + "/song.mp3", outside + "/secret.mp3") ||
            !QFile::link(outside + "/secret.mp3", movies + "/link-out.mp3") ||
            !QFile::copy(movies + "/song.mp3", other + "/other.mp3"))
            return false;
        return true;
    }

    // The bytes of DVD title 1 as they were written (the parts one after another).
    QString title1Source() const { return root + "/title1.vob"; }
};

#pragma once

#include "core/tv/tv.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QTimer;

// The logic of the remote page's transport panel, for a TV with Transport
// (a DLNA renderer): play/pause, stop, seeking, previous and next within the
// folder of the file pushed last, volume and muting, and the keyboard keys for
// each. While the panel is shown (setActive) the TV is asked for its position
// once a second; its answers, events and failures come back as the state the
// panel shows, failures as a line of text that clears with the next request
// or after errorShowMs.
class TransportController : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollMs = 1000;
    static constexpr qint64 seekStepMs = 10000;
    static constexpr int volumeStep = 5;
    static constexpr int errorShowMs = 10000;
    // At most this many entries of a folder are read for previous and next.
    static constexpr int maxFolderEntries = 10000;

    enum class Action
    {
        None,
        PlayPause,
        Stop,
        SeekBack,
        SeekForward,
        Previous,
        Next,
        VolumeUp,
        VolumeDown,
        Mute,
    };
    Q_ENUM(Action)

    explicit TransportController(QObject *parent = nullptr);

    // The keyboard's part: Space (and the media play/pause keys) play or
    // pause, S stops, ← and → seek 10 s, Page Up and Page Down go to the
    // previous and next file, ↑ ↓ + - change the volume, M mutes.
    static Action actionForKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Held keys repeat only for seeking and the volume.
    static bool repeats(Action action);
    // "1:02:03", "2:03"; "--:--" for an unknown time.
    static QString timeText(qint64 ms);
    // The state in a word or two, translated.
    static QString stateText(Tv::TransportState state);
    // The files previous and next can go to: those in the folder of path of
    // the same kind (videos, songs or pictures, by the push rule), in the
    // order a file manager shows them (numbers by value, letter case aside).
    static QStringList folderFiles(const QString &path);

    // The bound TV (null: none).
    void setTv(Tv *tv);
    Tv *tv() const { return m_tv; }
    // The TV can be driven from the panel: linked and with Transport.
    bool isAvailable() const;
    // The panel is on screen: poll while it is.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    Tv::TransportState state() const { return m_state; }
    qint64 positionMs() const { return m_position; }
    qint64 durationMs() const { return m_duration; }
    // -1 until the TV has said.
    int volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }
    bool hasVolume() const;
    // The file pushed last from here (empty when none or it failed).
    QString currentPath() const { return m_path; }
    bool hasPrevious() const { return neighbour(-1).size() > 0; }
    bool hasNext() const { return neighbour(1).size() > 0; }
    QString errorText() const { return m_error; }

public slots:
    // Carries out action; false when it does not apply now.
    bool trigger(Action action);
    void playPause();
    void stop();
    void seekTo(qint64 ms);
    void seekBy(qint64 deltaMs);
    void previous();
    void next();
    void setVolume(int volume);
    void changeVolume(int delta);
    void toggleMute();

signals:
    // State, position, duration, volume, the current file or availability changed.
    void changed();
    // The error line changed (empty: cleared).
    void errorChanged(const QString &text);

private:
    void poll();
    void updatePolling();
    void beginRequest();
    void setError(const QString &text);
    QString neighbour(int step) const;
    void onPushed(const QString &path, const QString &error);

    QPointer<Tv> m_tv;
    QTimer *m_poll;
    QTimer *m_errorTimer;
    bool m_active = false;
    Tv::TransportState m_state = Tv::TransportState::NoMedia;
    qint64 m_position = -1;
    qint64 m_duration = -1;
    int m_volume = -1;
    bool m_muted = false;
    QString m_path;
    QStringList m_folderFiles; // of m_path's folder, read when it was pushed
    QString m_error;
};

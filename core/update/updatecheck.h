#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class Settings;
class QNetworkAccessManager;
class QNetworkReply;

// The version check behind the settings page's "查看" button. One step at a
// time: fetch "update.txt" from the update server (port 80, path
// "/lumavane/update/<name>") into the data directory and compare its version
// with the build number; when a newer one is published and the user agrees
// (upgradeOffered, then answerUpgrade), fetch the updater "lumavane_up" and
// its Ed25519 signature "lumavane_up.sig", and start the updater only when
// the signature checks out under the built-in public key; then ask the
// program to end (quitApp) so the updater can replace it. Redirects to http
// and https are followed, at most MaxRedirects per file. Every dead end
// returns to idle (step -1); a new start always begins afresh. Widgets show
// the notices and ask the question.
//
// The server is not trusted with memory, time or disk: each file has a size
// limit, checked against the length the server announces and against the
// bytes as they arrive (a transfer that passes it is ended and its file
// removed); the updater is fetched only into enough free space; the text is
// read line by line from the disk, and the updater's signature is checked by
// hashing the file a piece per turn of the event loop.
class UpdateCheck : public QObject
{
    Q_OBJECT

public:
    enum Notice
    {
        Latest,      // "You have installed the latest version"
        NotDetected, // "An updated version was not detected."
        CannotSave,  // "Unable to save file <name>: <error>."
        NotSigned,   // "The downloaded update is not signed correctly and was not run."
        TooLarge,    // "The update is larger than <limit> and was not downloaded."
        NoSpace,     // "Not enough free space for the update: <n> needed, <m> free."
        NoServer,    // no update server is configured: nothing is asked
    };
    Q_ENUM(Notice)

    static constexpr quint16 Port = 80;
    static constexpr int MaxRedirects = 5;
    // Size limits: the text and the signature are small; an updater of more
    // than DefaultUpdaterLimit is not one of ours.
    static constexpr qint64 TextLimit = 8 * 1024;
    static constexpr qint64 SignatureLimit = 4 * 1024;
    static constexpr qint64 DefaultUpdaterLimit = 256 * 1024 * 1024;
    static QString textName() { return QStringLiteral("update.txt"); }
    static QString updaterName() { return QStringLiteral("lumavane_up"); }
    static QString signatureName() { return QStringLiteral("lumavane_up.sig"); }
    // Where the server keeps a file: "/lumavane/update/<name>".
    static QString serverPath(const QString &name);
    // The update server's host: $LUMAVANE_UPDATE_HOST when set (tests), else
    // the configuration key UPDATE_HOST when not empty, else the built-in one;
    // empty when none is (start() then says so instead of asking).
    static QString serverHost(const Settings &settings);

    // Files go to dataDir; buildNumber is this program's version;
    // publicKey the raw Ed25519 key that must have signed the updater.
    UpdateCheck(const QString &host, const QString &dataDir, quint32 buildNumber,
                const QByteArray &publicKey, QObject *parent = nullptr);
    ~UpdateCheck() override;

    QString host() const { return m_host; }
    // Another key than the one given at construction (tests sign with their own).
    void setPublicKey(const QByteArray &publicKey) { m_publicKey = publicKey; }
    // Another limit for the updater than DefaultUpdaterLimit (tests).
    void setUpdaterLimit(qint64 bytes) { m_updaterLimit = bytes; }
    QString dataDir() const { return m_dataDir; }
    // -1 idle, 0 started, 1 text requested, 2 newer version (question, then
    // updater requested), 3 signature requested, 4 updater started.
    int step() const { return m_step; }
    bool isWaitingForAnswer() const { return m_waitingForAnswer; }

public slots:
    // Starts over: removes the files of an earlier check and fetches the text.
    void start();
    // The user's answer to upgradeOffered().
    void answerUpgrade(bool upgrade);

signals:
    // A newer version is published: ask "Found a new version, whether to upgrade?".
    void upgradeOffered();
    // Something to tell the user; text is translated.
    void notice(UpdateCheck::Notice notice, const QString &text);
    // The updater runs: the program should end now.
    void quitApp();

private slots:
    void doUpdate();
    void httpReadyRead();
    void httpFinished();

private:
    QString localPath(const QString &name) const;
    void fetchUpdateFile(const QString &name);
    void httpReadyReadFrom(QNetworkReply *reply);
    void checkAnnouncedLength();
    // Ends the transfer in progress because of what the server sent.
    void refuseTransfer(Notice notice, const QString &text);
    QString tooLargeText() const;
    bool fetchingUpdater() const { return m_name == updaterName(); }
    void sendRequest();
    void readText();
    void startUpdater();
    void hashUpdaterPiece();
    void runUpdater(bool signedWell);
    void refuseUpdater();
    void abortTransfer();
    void finish();

    QString m_host;
    QString m_dataDir;
    quint32 m_buildNumber;
    QByteArray m_publicKey;
    int m_step = -1;
    bool m_waitingForAnswer = false;
    QNetworkAccessManager *m_net;
    QUrl m_url;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    QString m_name;
    qint64 m_limit = 0;
    qint64 m_received = 0;
    bool m_writeFailed = false;
    bool m_refused = false;
    int m_redirects = 0;
    qint64 m_updaterLimit = DefaultUpdaterLimit;
    // The signature check, one piece of the updater per turn of the loop.
    QFile m_hashed;
    QCryptographicHash m_hash;
    QTimer m_hashTurn;
};

#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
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
// program to end (quitApp) so the updater can replace it. Redirects are
// followed. Every dead end returns to idle (step -1); a new start always
// begins afresh. Widgets show the notices and ask the question.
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
    };
    Q_ENUM(Notice)

    static constexpr quint16 Port = 80;
    static constexpr int MaxRedirects = 10;
    static QString textName() { return QStringLiteral("update.txt"); }
    static QString updaterName() { return QStringLiteral("lumavane_up"); }
    static QString signatureName() { return QStringLiteral("lumavane_up.sig"); }
    // Where the server keeps a file: "/lumavane/update/<name>".
    static QString serverPath(const QString &name);
    // The update server's host: $LUMAVANE_UPDATE_HOST when set (tests), else
    // the configuration key UPDATE_HOST when not empty, else the built-in one.
    static QString serverHost(const Settings &settings);

    // Files go to dataDir; buildNumber is this program's version;
    // publicKey the raw Ed25519 key that must have signed the updater.
    UpdateCheck(const QString &host, const QString &dataDir, quint32 buildNumber,
                const QByteArray &publicKey, QObject *parent = nullptr);
    ~UpdateCheck() override;

    QString host() const { return m_host; }
    // Another key than the one given at construction (tests sign with their own).
    void setPublicKey(const QByteArray &publicKey) { m_publicKey = publicKey; }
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
    void sendRequest();
    void readText();
    void startUpdater();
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
    bool m_writeFailed = false;
    int m_redirects = 0;
};

/*
 * Runs the update check as a chain of steps driven by doUpdate. start() clears old files and
 * fetches the text, and each finished download (httpFinished) calls doUpdate again. doUpdate picks
 * the next action from m_step and from which files exist in the data directory. A failed or
 * refused download removes its file, so existence alone tells doUpdate what succeeded. Only one
 * transfer runs at a time, through m_reply and m_file. The signature check hashes the updater
 * through m_hashed on a zero-interval timer and ends in runUpdater.
 */
#include "core/update/updatecheck.h"

#include "core/base/formatsize.h"
#include "core/base/peertext.h"
#include "core/base/settings.h"
#include "core/update/releasekey.h"
#include "core/update/updatelog.h"
#include "core/update/updatesignature.h"
#include "core/update/updatetext.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStorageInfo>

namespace {
// Passed to setTransferTimeout: a transfer that moves no data for this many milliseconds is
// aborted.
const int TransferTimeoutMs = 30000;
// What Qt's network code may hold of a reply before it is written to disk.
const qint64 ReadBufferBytes = 256 * 1024;
// The signature check hashes this much of the updater per turn of the loop.
const qint64 HashPieceBytes = 4 * 1024 * 1024;
} // namespace

QString UpdateCheck::serverPath(const QString &name)
{
    return QStringLiteral("%1/%2").arg(QStringLiteral("/lumavane/update"), name);
}

QString UpdateCheck::serverHost(const Settings &settings)
{
    // An environment value wins even over the configuration; an empty variable counts as unset.
    const QString fromEnvironment = qEnvironmentVariable("LUMAVANE_UPDATE_HOST");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString configured = settings.updateHost();
    return configured.isEmpty() ? defaultUpdateHost() : configured;
}

UpdateCheck::UpdateCheck(const QString &host, const QString &dataDir, quint32 buildNumber,
                         const QByteArray &publicKey, QObject *parent)
    : QObject(parent), m_host(host), m_dataDir(dataDir), m_buildNumber(buildNumber),
      m_publicKey(publicKey), m_net(new QNetworkAccessManager(this)),
      m_hash(UpdateSignature::Digest)
{
    // Registered so that Notice can travel through queued signal connections.
    qRegisterMetaType<UpdateCheck::Notice>();
    // An interval of 0 fires once per turn of the event loop, so other events run between hashed
    // pieces.
    m_hashTurn.setInterval(0);
    connect(&m_hashTurn, &QTimer::timeout, this, &UpdateCheck::hashUpdaterPiece);
}

UpdateCheck::~UpdateCheck()
{
    // Aborting here removes a half-written file and stops hashing if the object is destroyed
    // mid-transfer.
    abortTransfer();
}

QString UpdateCheck::localPath(const QString &name) const
{
    return m_dataDir + QLatin1Char('/') + name;
}

void UpdateCheck::abortTransfer()
{
    if (m_reply) {
        // Disconnecting first keeps the aborted reply's finished() from reaching httpFinished and
        // running doUpdate.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // Half a file is never left behind.
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
    m_hashTurn.stop();
    m_hashed.close();
}

void UpdateCheck::start()
{
    // Any transfer or hash still running from an earlier start is dropped first.
    abortTransfer();
    m_waitingForAnswer = false;
    if (m_host.isEmpty()) {
        qCDebug(lcUpdate, "update: no update server is configured.");
        // finish() runs before the notice, so a slot receiving it already sees step -1.
        finish();
        emit notice(NoServer, QObject::tr("No update server is set up for this copy of "
                                          "Lumavane: updates come with its packages."));
        return;
    }
    // doUpdate increments before acting, so 0 here makes its first step 1.
    m_step = 0;
    QDir().mkpath(m_dataDir);
    // doUpdate judges each step by which files exist, so a leftover updater or signature would
    // look freshly downloaded.
    for (const QString &name : {updaterName(), signatureName(), textName()})
        QFile::remove(localPath(name));
    doUpdate();
}

void UpdateCheck::finish()
{
    m_step = -1;
    m_waitingForAnswer = false;
}

void UpdateCheck::doUpdate()
{
    ++m_step;
    qCDebug(lcUpdate) << "update step" << m_step;
    const bool haveUpdater = QFile::exists(localPath(updaterName()));
    // Step 4 follows the signature download, and both files are needed to start the hash check.
    if (m_step == 4 && haveUpdater && QFile::exists(localPath(signatureName()))) {
        startUpdater();
    } else if (m_step == 3 && haveUpdater) {
        // Step 3 follows the updater download, which answerUpgrade started while the step was
        // still 2.
        qCDebug(lcUpdate, "update: to download signature");
        fetchUpdateFile(signatureName());
    } else if (m_step == 3 || m_step == 4) {
        // The user agreed to an update that could not be fetched whole.
        qCDebug(lcUpdate).noquote()
            << QStringLiteral("update: invalid ") + (haveUpdater ? signatureName() : updaterName());
        // refuseUpdater removes whichever of the two files arrived and reports NotSigned.
        refuseUpdater();
    } else if (m_step == 2 && QFile::exists(localPath(textName()))) {
        qCDebug(lcUpdate, "update: to download exe");
        // readText either ends the check or leaves it waiting for answerUpgrade.
        readText();
    } else if (m_step == 1) {
        qCDebug(lcUpdate, "update: to download txt");
        fetchUpdateFile(textName());
    } else {
        // Only a missing text at step 2 is reported; other step values end without a notice.
        if (m_step == 2)
            emit notice(NotDetected, QObject::tr("An updated version was not detected."));
        qCDebug(lcUpdate).noquote() << QStringLiteral("update: invalid ") + textName();
        finish();
    }
}

void UpdateCheck::readText()
{
    QFile text(localPath(textName()));
    if (!text.open(QIODevice::ReadOnly)) {
        finish();
        return;
    }
    const UpdateText::Verdict verdict = UpdateText::read(&text, m_buildNumber);
    text.close();
    // The file is removed whatever the verdict; only the verdict is kept.
    text.remove();
    if (verdict == UpdateText::Latest)
        emit notice(Latest, QObject::tr("You have installed the latest version"));
    // A text without the version says as little as no text at all.
    if (verdict == UpdateText::NoVersion)
        emit notice(NotDetected, QObject::tr("An updated version was not detected."));
    // Only Newer continues; Latest and NoVersion have been reported and end the check.
    if (verdict != UpdateText::Newer) {
        finish();
        return;
    }
    // The step stays 2 until the answer, and answerUpgrade ignores calls unless this flag is set.
    m_waitingForAnswer = true;
    emit upgradeOffered();
}

void UpdateCheck::answerUpgrade(bool upgrade)
{
    // Answers with no question open are ignored, such as a second click or an answer after start()
    // restarted.
    if (!m_waitingForAnswer)
        return;
    m_waitingForAnswer = false;
    if (!upgrade) {
        finish();
        return;
    }
    // There is no doUpdate here: the updater's httpFinished calls it, moving to step 3.
    fetchUpdateFile(updaterName());
}

void UpdateCheck::startUpdater()
{
    QFile signature(localPath(signatureName()));
    m_hashed.setFileName(localPath(updaterName()));
    // A signature file of any length other than 64 bytes fails before hashing starts.
    if (!signature.open(QIODevice::ReadOnly) ||
        signature.size() != UpdateSignature::SignatureSize || !m_hashed.open(QIODevice::ReadOnly)) {
        runUpdater(false);
        return;
    }
    // reset() clears any digest left from an earlier check before the timer feeds pieces.
    m_hash.reset();
    m_hashTurn.start();
}

void UpdateCheck::hashUpdaterPiece()
{
    // Reads at most 4 MiB per tick; a non-empty piece means more may follow.
    const QByteArray piece = m_hashed.read(HashPieceBytes);
    if (!piece.isEmpty()) {
        m_hash.addData(piece);
        return;
    }
    m_hashTurn.stop();
    // An empty read means either end of file or a read error; only a clean end counts as the whole
    // updater.
    const bool whole = m_hashed.atEnd() && m_hashed.error() == QFile::NoError;
    m_hashed.close();
    QFile signature(localPath(signatureName()));
    // Reading one byte past SignatureSize means a signature file that grew to 65 bytes since
    // startUpdater fails verify's size check.
    const bool signedWell =
        whole && signature.open(QIODevice::ReadOnly) &&
        UpdateSignature::verify(m_hash.result(), signature.read(UpdateSignature::SignatureSize + 1),
                                m_publicKey);
    runUpdater(signedWell);
}

void UpdateCheck::runUpdater(bool signedWell)
{
    const QString updater = localPath(updaterName());
    if (!signedWell) {
        qCWarning(lcUpdate).noquote() << "update: bad signature on" << updater;
        refuseUpdater();
        return;
    }
    // The verified signature is no longer needed; the updater stays for the new process to run.
    QFile::remove(localPath(signatureName()));
    // Executable only now that it is known to be ours.
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qCDebug(lcUpdate).noquote() << QStringLiteral("update: start proc:") + updater;
    // Started directly, without a shell, so nothing in the path is interpreted.
    if (!QProcess::startDetached(updater, QStringList(), m_dataDir)) {
        qCWarning(lcUpdate).noquote() << "update: cannot start" << updater;
        // A failed start ends the check without a notice; quitApp is emitted only after a
        // successful launch.
        finish();
        return;
    }
    emit quitApp();
}

void UpdateCheck::refuseUpdater()
{
    QFile::remove(localPath(updaterName()));
    QFile::remove(localPath(signatureName()));
    emit notice(NotSigned,
                QObject::tr("The downloaded update is not signed correctly and was not run."));
    finish();
}

void UpdateCheck::fetchUpdateFile(const QString &name)
{
    // The URL is rebuilt from scratch so that a redirect target from the previous file does not
    // carry over.
    m_url = QUrl();
    m_url.setScheme(QStringLiteral("http"));
    m_url.setHost(m_host);
    m_url.setPort(Port);
    m_url.setPath(serverPath(name));
    qCDebug(lcUpdate).noquote() << m_url.toString();
    // Counting restarts for each file, so each may be redirected up to MaxRedirects times.
    m_redirects = 0;
    m_name = name;
    // The limit is chosen by name: the settable updater limit, 4 KiB for the signature, and 8 KiB
    // for anything else, which here is the text.
    m_limit = name == updaterName()     ? m_updaterLimit
              : name == signatureName() ? SignatureLimit
                                        : TextLimit;

    m_file.setFileName(localPath(name));
    m_file.remove();
    // Owner-only from the start: nobody else may read or swap what is fetched.
    if (!m_file.open(QIODevice::WriteOnly) ||
        !m_file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        // The error is taken before close() and remove() can overwrite it.
        const QString error = m_file.errorString();
        m_file.close();
        m_file.remove();
        emit notice(
            CannotSave,
            QStringLiteral("%1%2: %3.").arg(QObject::tr("Unable to save file "), name, error));
        finish();
        return;
    }
    sendRequest();
}

void UpdateCheck::sendRequest()
{
    // Per-request state is reset, so a redirect counts and checks anew into the same file.
    m_writeFailed = false;
    m_refused = false;
    m_received = 0;
    QNetworkRequest request(m_url);
    // Under the manual policy, a redirect reply finishes with RedirectionTargetAttribute set, and
    // httpFinished follows it with its own scheme and count checks.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Bytes are counted as they come: nothing packed that unpacks unseen.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(TransferTimeoutMs);
    m_reply = m_net->get(request);
    // Qt buffers at most 256 KiB for this reply and pauses reading from the network while the
    // buffer is full.
    m_reply->setReadBufferSize(ReadBufferBytes);
    // metaDataChanged delivers the headers before the body, so an announced length can be refused
    // early.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &UpdateCheck::checkAnnouncedLength);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::httpReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::httpFinished);
}

void UpdateCheck::refuseTransfer(Notice notice, const QString &text)
{
    qCWarning(lcUpdate).noquote() << "update: refused" << PeerText::forLog(m_url.toString()) << ":"
                                  << text;
    // m_refused makes httpReadyReadFrom and checkAnnouncedLength ignore anything still arriving.
    m_refused = true;
    // NotDetected is not emitted here: doUpdate reports a missing text itself at step 2, and a
    // missing signature ends in refuseUpdater's NotSigned.
    if (notice != NotDetected)
        emit this->notice(notice, text);
    // finished() follows and removes what was written.
    if (m_reply)
        m_reply->abort();
}

void UpdateCheck::checkAnnouncedLength()
{
    if (!m_reply || m_refused)
        return;
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Without Content-Length, the limit is enforced only on the bytes received.
    if (!announced.isValid())
        return;
    const qint64 length = announced.toLongLong();
    const bool updater = fetchingUpdater();
    // For example, against the text's 8 KiB limit, an announced 10000 bytes is refused before any
    // body is read.
    if (length > m_limit) {
        refuseTransfer(updater ? TooLarge : NotDetected, tooLargeText());
        return;
    }
    // Only the updater is checked against free space; if the volume information is invalid, the
    // check is skipped.
    const QStorageInfo disk(m_dataDir);
    if (updater && disk.isValid() && length > disk.bytesAvailable())
        refuseTransfer(
            NoSpace,
            QObject::tr("Not enough free space for the update: %1 needed, %2 free.")
                .arg(formatSize(quint64(length)), formatSize(quint64(disk.bytesAvailable()))));
}

QString UpdateCheck::tooLargeText() const
{
    return QObject::tr("The update is larger than %1 and was not downloaded.")
        .arg(formatSize(quint64(m_limit)));
}

void UpdateCheck::httpReadyRead()
{
    if (m_reply)
        httpReadyReadFrom(m_reply);
}

void UpdateCheck::httpReadyReadFrom(QNetworkReply *reply)
{
    if (m_refused)
        return;
    const QByteArray bytes = reply->readAll();
    m_received += bytes.size();
    // Bytes are counted before writing, so with the text's 8 KiB limit, a chunk that takes the
    // total to 8193 is dropped whole and never written.
    if (m_received > m_limit) {
        refuseTransfer(fetchingUpdater() ? TooLarge : NotDetected, tooLargeText());
        return;
    }
    // A short write counts as a failure; the partial data stays until httpFinished removes the
    // file.
    if (m_file.write(bytes) == bytes.size())
        return;
    // For the text and the signature, the failure only marks the transfer; httpFinished then
    // removes the file and doUpdate reports it as missing.
    m_writeFailed = true;
    // A full disk is no fault of the updater's signature.
    if (fetchingUpdater())
        refuseTransfer(CannotSave,
                       QStringLiteral("%1%2: %3.")
                           .arg(QObject::tr("Unable to save file "), m_name, m_file.errorString()));
}

void UpdateCheck::httpFinished()
{
    // m_reply is cleared first so that abortTransfer and httpReadyRead no longer touch this reply,
    // which is deleted after this handler.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    bool failed = m_refused || reply->error() != QNetworkReply::NoError;
    // Bytes left after the last readyRead are read here through the local pointer, because
    // httpReadyRead would now find no reply.
    if (!failed)
        httpReadyReadFrom(reply);
    // The final read may refuse for size or fail to write, so both flags are checked again;
    // flush() catches buffered bytes that fail to reach the disk.
    failed = failed || m_refused || m_writeFailed || !m_file.flush();
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!failed && target.isValid()) {
        // A relative target such as "/x" keeps the current scheme, host and port and replaces only
        // the path.
        const QUrl next = m_url.resolved(target.toUrl());
        const bool http =
            next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https");
        if (!http)
            qCWarning(lcUpdate).noquote()
                << "update: refused a redirect to" << PeerText::forLog(next.toString());
        // With MaxRedirects at 5, the fifth redirect is still followed and the sixth fails the
        // download.
        if (http && ++m_redirects <= MaxRedirects) {
            qCDebug(lcUpdate).noquote()
                << "update: redirected to" << PeerText::forLog(next.toString());
            m_url = next;
            // What the redirect answer carried is not the file.
            m_file.close();
            // Truncate discards the redirect response's body already written into the file; a
            // failed reopen fails the download.
            if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                sendRequest();
                return;
            }
        }
        // Too many redirects, a scheme other than http or https, or a failed reopen all end as a
        // failed download.
        failed = true;
    }
    m_file.close();
    if (failed) {
        qCDebug(lcUpdate).noquote()
            << "update: fetching" << m_url.toString() << "failed:" << reply->errorString();
        // The file's absence is what tells doUpdate that this step failed.
        m_file.remove();
        // An updater refused for its size or for the disk has been explained already.
        if (m_refused && fetchingUpdater()) {
            // Ends without doUpdate, whose step 3 would add NotSigned to the TooLarge, NoSpace or
            // CannotSave notice already emitted.
            QFile::remove(localPath(signatureName()));
            finish();
            return;
        }
    }
    // Successes and all other failures move on to the next step, which judges by the files
    // present.
    doUpdate();
}

#include "moc_updatecheck.cpp"

#include "core/update/updatecheck.h"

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

namespace {
const int TransferTimeoutMs = 30000;
}

QString UpdateCheck::serverPath(const QString &name)
{
    return QStringLiteral("%1/%2").arg(QStringLiteral("/lumavane/update"), name);
}

QString UpdateCheck::serverHost(const Settings &settings)
{
    const QString fromEnvironment = qEnvironmentVariable("LUMAVANE_UPDATE_HOST");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString configured = settings.updateHost();
    return configured.isEmpty() ? defaultUpdateHost() : configured;
}

UpdateCheck::UpdateCheck(const QString &host, const QString &dataDir, quint32 buildNumber,
                         const QByteArray &publicKey, QObject *parent)
    : QObject(parent), m_host(host), m_dataDir(dataDir), m_buildNumber(buildNumber),
      m_publicKey(publicKey), m_net(new QNetworkAccessManager(this))
{
    qRegisterMetaType<UpdateCheck::Notice>();
}

UpdateCheck::~UpdateCheck()
{
    abortTransfer();
}

QString UpdateCheck::localPath(const QString &name) const
{
    return m_dataDir + QLatin1Char('/') + name;
}

void UpdateCheck::abortTransfer()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // Half a file is never left behind.
    if (m_file.isOpen()) {
        m_file.close();
        m_file.remove();
    }
}

void UpdateCheck::start()
{
    abortTransfer();
    m_waitingForAnswer = false;
    m_step = 0;
    QDir().mkpath(m_dataDir);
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
    if (m_step == 4 && haveUpdater && QFile::exists(localPath(signatureName()))) {
        startUpdater();
    } else if (m_step == 3 && haveUpdater) {
        qCDebug(lcUpdate, "update: to download signature");
        fetchUpdateFile(signatureName());
    } else if (m_step == 3 || m_step == 4) {
        // The user agreed to an update that could not be fetched whole.
        qCDebug(lcUpdate).noquote()
            << QStringLiteral("update: invalid ") + (haveUpdater ? signatureName() : updaterName());
        refuseUpdater();
    } else if (m_step == 2 && QFile::exists(localPath(textName()))) {
        qCDebug(lcUpdate, "update: to download exe");
        readText();
    } else if (m_step == 1) {
        qCDebug(lcUpdate, "update: to download txt");
        fetchUpdateFile(textName());
    } else {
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
    const UpdateText::Verdict verdict = UpdateText::read(text.readAll(), m_buildNumber);
    text.close();
    text.remove();
    if (verdict == UpdateText::Latest)
        emit notice(Latest, QObject::tr("You have installed the latest version"));
    if (verdict != UpdateText::Newer) {
        finish();
        return;
    }
    m_waitingForAnswer = true;
    emit upgradeOffered();
}

void UpdateCheck::answerUpgrade(bool upgrade)
{
    if (!m_waitingForAnswer)
        return;
    m_waitingForAnswer = false;
    if (!upgrade) {
        finish();
        return;
    }
    fetchUpdateFile(updaterName());
}

void UpdateCheck::startUpdater()
{
    const QString updater = localPath(updaterName());
    QFile program(updater);
    QFile signature(localPath(signatureName()));
    const bool readable = program.open(QIODevice::ReadOnly) && signature.open(QIODevice::ReadOnly);
    const bool signedWell =
        readable && UpdateSignature::verify(program.readAll(), signature.readAll(), m_publicKey);
    program.close();
    signature.close();
    if (!signedWell) {
        qCWarning(lcUpdate).noquote() << "update: bad signature on" << updater;
        refuseUpdater();
        return;
    }
    QFile::remove(signature.fileName());
    // Executable only now that it is known to be ours.
    QFile::setPermissions(updater, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qCDebug(lcUpdate).noquote() << QStringLiteral("update: start proc:") + updater;
    // Started directly, without a shell, so nothing in the path is interpreted.
    if (!QProcess::startDetached(updater, QStringList(), m_dataDir)) {
        qCWarning(lcUpdate).noquote() << "update: cannot start" << updater;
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
    m_url = QUrl();
    m_url.setScheme(QStringLiteral("http"));
    m_url.setHost(m_host);
    m_url.setPort(Port);
    m_url.setPath(serverPath(name));
    qCDebug(lcUpdate).noquote() << m_url.toString();
    m_redirects = 0;

    m_file.setFileName(localPath(name));
    m_file.remove();
    // Owner-only from the start: nobody else may read or swap what is fetched.
    if (!m_file.open(QIODevice::WriteOnly) ||
        !m_file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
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
    m_writeFailed = false;
    QNetworkRequest request(m_url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(TransferTimeoutMs);
    m_reply = m_net->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateCheck::httpReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateCheck::httpFinished);
}

void UpdateCheck::httpReadyRead()
{
    if (m_reply)
        httpReadyReadFrom(m_reply);
}

void UpdateCheck::httpReadyReadFrom(QNetworkReply *reply)
{
    const QByteArray bytes = reply->readAll();
    if (m_file.write(bytes) != bytes.size())
        m_writeFailed = true;
}

void UpdateCheck::httpFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    bool failed = reply->error() != QNetworkReply::NoError;
    if (!failed)
        httpReadyReadFrom(reply);
    failed = failed || m_writeFailed || !m_file.flush();
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!failed && target.isValid()) {
        const QUrl next = m_url.resolved(target.toUrl());
        const bool http =
            next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https");
        if (http && ++m_redirects <= MaxRedirects) {
            qCDebug(lcUpdate).noquote() << "update: redirected to" << next.toString();
            m_url = next;
            // What the redirect answer carried is not the file.
            m_file.close();
            if (m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                sendRequest();
                return;
            }
        }
        failed = true;
    }
    m_file.close();
    if (failed) {
        qCDebug(lcUpdate).noquote()
            << "update: fetching" << m_url.toString() << "failed:" << reply->errorString();
        m_file.remove();
    }
    doUpdate();
}

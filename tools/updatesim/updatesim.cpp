/*
 * Serves one HTTP GET per connection from a folder and can inject faults on request. onConnection
 * feeds each socket's bytes to an HttpRequestReader until a full request is there. answer then
 * either sends a short canned reply through reply, or opens the file and records a Transfer in
 * m_transfers. pump streams that file in blocks each time the socket drains. Every outcome becomes
 * one JSON line on stdout through report, written either when a transfer finishes or when its
 * socket disconnects first.
 */
#include "updatesim.h"

#include "httprequestreader.h"
#include "httpresponsehead.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <cstdio>
#include <memory>

namespace {
const QString Prefix = QStringLiteral("/lumavane/update/");
const QString Moved = QStringLiteral("/moved");
// Bytes are written only while fewer than this many are queued, so a large file never sits in
// memory whole.
const qint64 Block = 1024 * 1024;

void writeEvent(const QJsonObject &fields)
{
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fflush(stdout);
}
} // namespace

UpdateSim::UpdateSim(const Options &options, QObject *parent)
    : QTcpServer(parent), m_options(options)
{
    connect(this, &QTcpServer::newConnection, this, &UpdateSim::onConnection);
}

void UpdateSim::onConnection()
{
    // Loops because one newConnection signal can stand for several pending sockets.
    while (QTcpSocket *socket = nextPendingConnection()) {
        // The reader is shared so that it lives as long as the readyRead lambda that holds it, and
        // it keeps partial requests between reads.
        auto reader = std::make_shared<HttpRequestReader>();
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // take gives an empty Transfer when pump or reply has already finished the socket, so
            // each request is reported only once. A file that is still open means the peer left
            // early, and the bytes sent so far are reported.
            const Transfer t = m_transfers.take(socket);
            if (t.file) {
                report(t.path, 200, t.sent, t.length);
                delete t.file;
            }
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
            const QByteArray bytes = socket->readAll();
            // Once a reply has started, any later bytes are read and thrown away, which keeps it
            // to one request per connection.
            if (socket->property("answered").toBool())
                return;
            reader->feed(bytes);
            HttpRequestReader::Request request;
            const HttpRequestReader::Status status = reader->next(&request);
            if (status == HttpRequestReader::NeedMore)
                return;
            socket->setProperty("answered", true);
            if (status == HttpRequestReader::Bad)
                reply(socket, QString(), 400, {}, QByteArray());
            else
                answer(socket, request.method, request.path);
        });
    }
}

void UpdateSim::answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &rawPath)
{
    const QString shownPath = QString::fromUtf8(rawPath);
    if (method != "GET") {
        reply(socket, shownPath, 400, {}, QByteArray());
        return;
    }
    QString path = shownPath;
    // A moved path is answered under the same NAME but skips the plain redirect further down, so
    // following a redirect leads to the file instead of another 302.
    const bool moved = path.startsWith(Moved + Prefix);
    if (moved)
        path = path.mid(Moved.size());
    const QString name = path.startsWith(Prefix) ? path.mid(Prefix.size()) : QString();

    // The checks run in a fixed order: missing, then status, then redirect-to, then redirect, then
    // the file itself. A name with '/' is never looked up under root.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || m_options.missing.contains(name)) {
        reply(socket, shownPath, 404, {}, QByteArray());
        return;
    }
    if (m_options.status.contains(name)) {
        reply(socket, shownPath, m_options.status.value(name), {{"Content-Type", "text/html"}},
              "<html><body>no such thing here</body></html>\n");
        return;
    }
    if (m_options.redirectTo.contains(name)) {
        reply(socket, shownPath, 302,
              {{"Location", m_options.redirectTo.value(name)}, {"Content-Type", "text/html"}},
              "<html><body>moved</body></html>\n");
        return;
    }
    if (!moved && m_options.redirect.contains(name)) {
        reply(socket, shownPath, 302,
              {{"Location", (Moved + Prefix + name).toUtf8()}, {"Content-Type", "text/html"}},
              "<html><body>moved</body></html>\n");
        return;
    }
    auto *file = new QFile(m_options.root + QLatin1Char('/') + name, this);
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        reply(socket, shownPath, 404, {}, QByteArray());
        return;
    }
    Transfer t;
    t.file = file;
    t.path = shownPath;
    // For a 1000-byte file with a cut of 300, 300 bytes are sent. A cut larger than the file, or
    // no cut at all, sends the whole file.
    t.remaining = qMin(file->size(), m_options.cutAfter.value(name, file->size()));
    // The announced length ignores any cut, so a cut transfer still claims the full size in its
    // header.
    t.length =
        m_options.noLength.contains(name) ? -1 : m_options.announce.value(name, file->size());
    socket->write(HttpResponseHead::make(200, {{"Content-Type", "application/octet-stream"}},
                                         t.length, false));
    m_transfers.insert(socket, t);
    pump(socket);
}

void UpdateSim::pump(QTcpSocket *socket)
{
    auto it = m_transfers.find(socket);
    if (it == m_transfers.end())
        return;
    Transfer &t = it.value();
    // Fills the socket up to about one Block of queued bytes; the bytesWritten signal calls pump
    // again for the rest.
    while (t.remaining > 0 && socket->bytesToWrite() < Block) {
        const QByteArray block = t.file->read(qMin(Block, t.remaining));
        // An empty read means the file ended early or failed, so the loop stops instead of
        // spinning.
        if (block.isEmpty())
            break;
        socket->write(block);
        t.sent += block.size();
        t.remaining -= block.size();
    }
    // Waits for the next bytesWritten while bytes are still owed and the file has more. Otherwise
    // the transfer is done.
    if (t.remaining > 0 && !t.file->atEnd())
        return;
    // Closing after the last byte left: a short body is a broken-off transfer.
    const Transfer done = m_transfers.take(socket);
    report(done.path, 200, done.sent, done.length);
    delete done.file;
    // disconnectFromHost waits until queued data is written before it closes the socket.
    socket->disconnectFromHost();
}

void UpdateSim::reply(QTcpSocket *socket, const QString &path, int status,
                      const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    // The full body goes out in a single write with its own size as the length.
    socket->write(HttpResponseHead::make(status, headers, body.size(), false) + body);
    socket->disconnectFromHost();
    // The reply body is queued in full, so sent and length are both its size.
    report(path, status, body.size(), body.size());
}

void UpdateSim::report(const QString &path, int status, qint64 sent, qint64 length)
{
    writeEvent({{"event", "request"},
                {"path", path},
                {"status", status},
                {"sent", double(sent)},
                {"length", double(length)}});
}

#include "updatesim.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <cstdio>

namespace {
const QString Prefix = QStringLiteral("/lumavane/update/");
const QString Moved = QStringLiteral("/moved");

void writeEvent(const QJsonObject &fields)
{
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fflush(stdout);
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}
} // namespace

UpdateSim::UpdateSim(const Options &options, QObject *parent)
    : QTcpServer(parent), m_options(options)
{
    connect(this, &QTcpServer::newConnection, this, &UpdateSim::onConnection);
}

void UpdateSim::onConnection()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (socket->property("answered").toBool())
                return;
            QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            if (head.contains("\r\n\r\n") || head.size() > 65536) {
                socket->setProperty("answered", true);
                answer(socket, head);
            }
        });
    }
}

void UpdateSim::answer(QTcpSocket *socket, const QByteArray &head)
{
    const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
    if (words.size() != 3 || words.at(0) != "GET") {
        reply(socket, QString(), 400, QByteArray(), QByteArray());
        return;
    }
    QString path = QString::fromUtf8(words.at(1));
    const bool moved = path.startsWith(Moved + Prefix);
    if (moved)
        path = path.mid(Moved.size());
    const QString name = path.startsWith(Prefix) ? path.mid(Prefix.size()) : QString();
    const QString shownPath = QString::fromUtf8(words.at(1));

    if (name.isEmpty() || name.contains(QLatin1Char('/')) || m_options.missing.contains(name)) {
        reply(socket, shownPath, 404, QByteArray(), QByteArray());
        return;
    }
    if (m_options.status.contains(name)) {
        reply(socket, shownPath, m_options.status.value(name), "Content-Type: text/html\r\n",
              "<html><body>no such thing here</body></html>\n");
        return;
    }
    if (!moved && m_options.redirect.contains(name)) {
        reply(socket, shownPath, 302,
              "Location: " + (Moved + Prefix + name).toUtf8() + "\r\nContent-Type: text/html\r\n",
              "<html><body>moved</body></html>\n");
        return;
    }
    QFile file(m_options.root + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) {
        reply(socket, shownPath, 404, QByteArray(), QByteArray());
        return;
    }
    const QByteArray body = file.readAll();
    qint64 announced = -1;
    QByteArray sent = body;
    if (m_options.cutAfter.contains(name)) {
        announced = body.size();
        sent = body.left(int(m_options.cutAfter.value(name)));
    }
    reply(socket, shownPath, 200, "Content-Type: application/octet-stream\r\n", sent, announced);
}

void UpdateSim::reply(QTcpSocket *socket, const QString &path, int status,
                      const QByteArray &headers, const QByteArray &body, qint64 announced)
{
    const qint64 length = announced >= 0 ? announced : body.size();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    out += headers;
    out += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    out += body;
    socket->write(out);
    // Closing after the last byte left: a short body is a broken-off transfer.
    socket->disconnectFromHost();
    writeEvent({{"event", "request"},
                {"path", path},
                {"status", status},
                {"sent", double(body.size())},
                {"length", double(length)}});
}

#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QTcpServer>

class QFile;
class QTcpSocket;

// The update server as the program sees it: answers GET /lumavane/update/NAME
// with the file NAME of a folder, one request per connection, streamed from
// the file as the socket drains (files of any size, little memory). Faults on
// demand: a redirect (to /moved/lumavane/update/NAME, which serves the file,
// or to any URL), a file that counts as missing, any other status, a transfer
// broken off after some bytes while the header announced them all, a false
// length in the header, or no length at all (the body ends with the
// connection).
class UpdateSim : public QTcpServer
{
    Q_OBJECT

public:
    struct Options
    {
        QString root;
        QSet<QString> redirect;
        QHash<QString, QByteArray> redirectTo;
        QSet<QString> missing;
        QHash<QString, int> status;
        QHash<QString, qint64> cutAfter;
        QHash<QString, qint64> announce;
        QSet<QString> noLength;
    };

    explicit UpdateSim(const Options &options, QObject *parent = nullptr);

private:
    struct Transfer
    {
        QFile *file = nullptr;
        qint64 remaining = 0;
        qint64 sent = 0;
        qint64 length = 0; // as announced; -1 none
        QString path;
    };

    void onConnection();
    void answer(QTcpSocket *socket, const QByteArray &method, const QByteArray &rawPath);
    void reply(QTcpSocket *socket, const QString &path, int status,
               const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body);
    void pump(QTcpSocket *socket);
    void report(const QString &path, int status, qint64 sent, qint64 length);

    Options m_options;
    QHash<QTcpSocket *, Transfer> m_transfers;
};

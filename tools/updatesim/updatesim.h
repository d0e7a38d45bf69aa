#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// The update server as the program sees it: answers GET /lumavane/update/NAME
// with the file NAME of a folder, one request per connection. Faults on
// demand: a redirect (to /moved/lumavane/update/NAME, which serves the file),
// a file that counts as missing, any other status, or a transfer broken off
// after some bytes while the header announced them all.
class UpdateSim : public QTcpServer
{
    Q_OBJECT

public:
    struct Options
    {
        QString root;
        QSet<QString> redirect;
        QSet<QString> missing;
        QHash<QString, int> status;
        QHash<QString, qint64> cutAfter;
    };

    explicit UpdateSim(const Options &options, QObject *parent = nullptr);

private:
    void onConnection();
    void answer(QTcpSocket *socket, const QByteArray &head);
    void reply(QTcpSocket *socket, const QString &path, int status, const QByteArray &headers,
               const QByteArray &body, qint64 announced = -1);

    Options m_options;
};

/*
 * Runs a small HTTP server that plays the app store's ranking and search services and serves the
 * icons their replies point to, with an optional fault chosen at startup. accept gives each
 * connection its own request reader. serve feeds that reader socket data and hands each complete
 * request to answerStore or answerIcon. These log one JSON line through report and then reply
 * through send, stream or hand-built bytes. Store requests are counted across all connections so a
 * fault can begin at a chosen request, while icon faults apply to every icon request.
 */
#include "storesim.h"

#include "hostilepayload.h"
#include "httpresponsehead.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

namespace {
// fields is taken by value so event and ms can be added; they replace any keys of the same name.
// The flush lets a process reading stdout see each line as soon as it is written.
void report(const QString &event, QJsonObject fields)
{
    fields.insert(QStringLiteral("event"), event);
    fields.insert(QStringLiteral("ms"), QDateTime::currentMSecsSinceEpoch());
    const QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// "start" and "count" arrive as decimal text; numbers are taken as well.
int number(const QJsonValue &v, int fallback)
{
    // For a JSON number, toInt returns fallback when the value is not a whole number. Missing
    // values and text that does not parse also give fallback.
    if (v.isDouble())
        return v.toInt(fallback);
    bool ok = false;
    const int n = v.toString().toInt(&ok);
    return ok ? n : fallback;
}
} // namespace

// The catalogue is built once from options.apps. m_storeRequests lives as long as this object, not
// per connection.
StoreSim::StoreSim(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_server(new QTcpServer(this)), m_catalogue(options.apps)
{
    connect(m_server, &QTcpServer::newConnection, this, &StoreSim::accept);
}

QStringList StoreSim::faults()
{
    return {"http500",   "not-json",      "state1",      "no-appclass",   "slow",
            "drop",      "oversize",      "broken-icon", "redirect-file", "icon-file",
            "icon-loop", "icon-moved",    "gzip-bomb",   "icon-gzip",     "icon-bomb",
            "many-apps", "empty-objects", "endless",     "drip",          "icon-drip",
            "chunked",   "no-length"};
}

bool StoreSim::start()
{
    if (!m_server->listen(m_options.address, m_options.port)) {
        report("error", {{"what", "listen"}, {"text", m_server->errorString()}});
        return false;
    }
    report("started", {{"address", m_options.address.toString()},
                       {"port", m_server->serverPort()},
                       {"apps", m_catalogue.size()},
                       {"fault", m_options.fault}});
    return true;
}

void StoreSim::accept()
{
    // This drains every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The reader lives exactly as long as its socket: it is deleted when the socket is
        // destroyed, which follows the disconnect through deleteLater.
        auto *reader = new HttpRequestReader;
        connect(socket, &QTcpSocket::readyRead, this, [=] { serve(socket, reader); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [reader] { delete reader; });
    }
}

void StoreSim::serve(QTcpSocket *socket, HttpRequestReader *reader)
{
    // One read may carry several pipelined requests. The loop answers each complete one and
    // returns on NeedMore to wait for further bytes.
    reader->feed(socket->readAll());
    HttpRequestReader::Request request;
    for (;;) {
        const HttpRequestReader::Status status = reader->next(&request);
        if (status == HttpRequestReader::NeedMore)
            return;
        if (status == HttpRequestReader::Bad) {
            report("request", {{"status", 400}, {"what", "malformed request"}});
            // After a malformed request the connection is closed, since keepAlive is false, and
            // anything left in the buffer is not answered.
            send(socket, 400, "text/plain", "bad request\n", false);
            return;
        }
        if (request.path.startsWith("/icons/"))
            answerIcon(socket, request);
        else
            answerStore(socket, request);
        // This stops once a reply has closed or aborted the connection, so requests already
        // buffered behind it get no answer.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void StoreSim::answerStore(QTcpSocket *socket, const HttpRequestReader::Request &request)
{
    const QString path = QString::fromLatin1(request.path);
    // Only these two exact paths are services. Unlike the icon path, the query string is not
    // stripped here.
    const bool rank = path == QLatin1String("/service/appstore3/getrankapps4json");
    const bool search = path == QLatin1String("/service/appstore3/searchapp4json");
    QJsonObject line{{"method", QString::fromLatin1(request.method)},
                     {"path", path},
                     {"contentType", QString::fromLatin1(request.header("content-type"))},
                     {"contentLength", QString::fromLatin1(request.header("content-length"))},
                     {"acceptEncoding", QString::fromLatin1(request.header("accept-encoding"))}};
    if (!rank && !search) {
        line.insert("status", 404);
        report("request", line);
        send(socket, 404, "text/plain", "no such service\n", request.keepAlive());
        return;
    }
    // The checks run in order: unknown path gives 404, wrong method gives 405, and an unreadable
    // body gives 400. Each is logged with its status before the reply.
    if (request.method != "POST") {
        line.insert("status", 405);
        report("request", line);
        send(socket, 405, "text/plain", "POST only\n", request.keepAlive());
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // A body that is not a JSON object gets a store-style object with state 2, and the raw body
    // goes into the log line.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        line.insert("status", 400);
        line.insert("body", QString::fromUtf8(request.body));
        report("request", line);
        send(socket, 400, "application/json", "{\"state\":2}", request.keepAlive());
        return;
    }
    const QJsonObject body = doc.object();
    const QJsonObject appclass = body.value("appclass").toObject();
    const int start = number(appclass.value("start"), 1);
    // count is clamped to 0..100 and defaults to 20. start defaults to 1, and Catalogue treats
    // anything lower as 1.
    const int count = qBound(0, number(appclass.value("count"), 20), 100);
    const QString title = appclass.value("title").toString();
    line.insert("kind", rank ? "rank" : "search");
    line.insert("body", body);
    line.insert("start", start);
    line.insert("count", count);
    if (search)
        line.insert("title", title);

    // Only well-formed rank and search requests count. With --fault-from 3, the first two are
    // answered normally and every later one gets the fault.
    ++m_storeRequests;
    const QString fault = m_storeRequests >= m_options.faultFrom ? m_options.fault : QString();
    line.insert("fault", fault);
    line.insert("n", m_storeRequests);

    // Icons are named under the address the client used to reach us.
    QByteArray host = request.header("host");
    if (host.isEmpty())
        host = socket->localAddress().toString().toLatin1() + ':' +
               QByteArray::number(socket->localPort());
    const QString base = QStringLiteral("http://") + QString::fromLatin1(host);
    // many-apps: everything from start on, whatever was asked for.
    const int taken = fault == QLatin1String("many-apps") ? m_catalogue.size() : count;
    const QList<Catalogue::App> apps =
        rank ? m_catalogue.ranked(start, taken) : m_catalogue.search(title, start, taken);
    QJsonArray array;
    for (const Catalogue::App &a : apps)
        array.append(Catalogue::toJson(a, base));
    const QByteArray reply =
        QJsonDocument(
            QJsonObject{{"state", 0},
                        {"appclass", QJsonObject{{"app", array}, {"total", m_catalogue.size()}}}})
            .toJson(QJsonDocument::Compact);
    // returned counts apps that actually reach the client in a valid reply. slow, many-apps,
    // chunked and no-length still deliver reply, while the other faults count as 0.
    line.insert("returned", fault.isEmpty() || fault == QLatin1String("slow") ||
                                    fault == "many-apps" || fault == "chunked" ||
                                    fault == "no-length"
                                ? apps.size()
                                : 0);
    report("request", line);

    const bool keepAlive = request.keepAlive();
    if (fault == QLatin1String("http500")) {
        send(socket, 500, "text/plain", "store is down\n", keepAlive);
    } else if (fault == QLatin1String("not-json")) {
        send(socket, 200, "text/html", "<html><body>Store maintenance</body></html>", keepAlive);
    } else if (fault == QLatin1String("state1")) {
        send(socket, 200, "application/json", "{\"state\":1,\"msg\":\"token expired\"}", keepAlive);
    } else if (fault == QLatin1String("no-appclass")) {
        send(socket, 200, "application/json", "{\"state\":0}", keepAlive);
    } else if (fault == QLatin1String("redirect-file")) {
        // Only a head with length 0 is written. This bypasses send, so no disconnect follows here.
        socket->write(
            HttpResponseHead::make(302, {{"Location", "file:///etc/passwd"}}, 0, keepAlive));
    } else if (fault == QLatin1String("drop")) {
        // abort drops the connection at once with no reply. serve's state check then ends the
        // loop.
        socket->abort();
    } else if (fault == QLatin1String("oversize")) {
        // Valid JSON of 9 MiB: only its size is wrong.
        QByteArray big = "{\"state\":0,\"pad\":\"";
        big += QByteArray(9 * 1024 * 1024, 'x');
        big += "\",\"appclass\":{\"app\":[]}}";
        send(socket, 200, "application/json", big, keepAlive);
    } else if (fault == QLatin1String("gzip-bomb")) {
        // Packed whatever was asked for: 2 MiB that unpack to 2 GiB.
        static const QByteArray bomb = HostilePayload::gzipZeros(qint64(2048) << 20);
        socket->write(HttpResponseHead::make(
                          200, {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}},
                          bomb.size(), keepAlive) +
                      bomb);
    } else if (fault == QLatin1String("empty-objects")) {
        // A million empty app objects: 3 MB, well under the byte cap.
        QByteArray body = "{\"state\":0,\"appclass\":{\"app\":[";
        // A million entries of up to 3 bytes each plus the framing, reserved so the appends never
        // reallocate.
        body.reserve(3 * 1000000 + 64);
        for (int i = 0; i < 1000000; ++i)
            body += i ? ",{}" : "{}";
        body += "]}}";
        send(socket, 200, "application/json", body, keepAlive);
    } else if (fault == QLatin1String("chunked")) {
        // The right reply, in chunks of odd sizes with an extension and a trailer.
        QByteArray body;
        // The body is cut into 7-byte chunks with hex sizes and an extension on each. A 100-byte
        // reply gives fourteen chunks of 7 and one of 2, followed by the zero chunk and a trailer.
        for (int at = 0; at < reply.size(); at += 7)
            body += QByteArray::number(qMin(7, reply.size() - at), 16) + ";x=y\r\n" +
                    reply.mid(at, 7) + "\r\n";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                      body + "0\r\nX-Trailer: 1\r\n\r\n");
        socket->disconnectFromHost();
    } else if (fault == QLatin1String("no-length")) {
        // The right reply, ended by closing the connection.
        socket->write(
            HttpResponseHead::make(200, {{"Content-Type", "application/json"}}, -1, false) + reply);
        socket->disconnectFromHost();
    } else if (fault == QLatin1String("endless") || fault == QLatin1String("drip")) {
        stream(socket, "application/json", fault == QLatin1String("drip"));
    } else if (fault == QLatin1String("slow")) {
        // QPointer turns the delayed send into a no-op if the socket was deleted while waiting.
        // reply and keepAlive are captured by value.
        QPointer<QTcpSocket> later(socket);
        QTimer::singleShot(m_options.slowMs, this, [=] {
            if (later)
                send(later, 200, "application/json; charset=utf-8", reply, keepAlive);
        });
    } else {
        send(socket, 200, "application/json; charset=utf-8", reply, keepAlive);
    }
}

void StoreSim::answerIcon(QTcpSocket *socket, const HttpRequestReader::Request &request)
{
    // The query is dropped for the catalogue lookup, but the redirect checks below look at the raw
    // path, query included.
    const QString path = QString::fromLatin1(request.path).section(QLatin1Char('?'), 0, 0);
    const QByteArray png = m_catalogue.icon(path);
    const bool broken = m_options.fault == QLatin1String("broken-icon");
    const QString &fault = m_options.fault;
    // Redirects: to a file of the client's own machine, or back to the same icon.
    const bool moved =
        m_options.fault == QLatin1String("icon-moved") && !request.path.endsWith("?moved");
    const QByteArray to = m_options.fault == QLatin1String("icon-file")   ? "file:///etc/passwd"
                          : m_options.fault == QLatin1String("icon-loop") ? request.path
                          : moved                                         ? request.path + "?moved"
                                                                          : QByteArray();
    if (!to.isEmpty()) {
        report("icon", {{"path", path}, {"status", 302}, {"fault", m_options.fault}});
        socket->write(HttpResponseHead::make(302, {{"Location", to}}, 0, request.keepAlive()));
        return;
    }
    const bool hostile = fault == QLatin1String("icon-gzip") ||
                         fault == QLatin1String("icon-bomb") || fault == QLatin1String("icon-drip");
    report("icon", {{"path", path},
                    {"status", png.isEmpty() ? 404 : 200},
                    {"bytes", png.size()},
                    {"acceptEncoding", QString::fromLatin1(request.header("accept-encoding"))},
                    {"fault", broken || hostile ? fault : QString()}});
    // An unknown icon gets 404 before any of the icon faults below are applied.
    if (png.isEmpty()) {
        send(socket, 404, "text/plain", "no such icon\n", request.keepAlive());
        return;
    }
    if (fault == QLatin1String("icon-gzip")) {
        // 2 MiB, under the icon cap, that unpack to 2 GiB.
        static const QByteArray bomb = HostilePayload::gzipZeros(qint64(2048) << 20);
        socket->write(HttpResponseHead::make(
                          200, {{"Content-Type", "image/png"}, {"Content-Encoding", "gzip"}},
                          bomb.size(), request.keepAlive()) +
                      bomb);
        return;
    }
    if (fault == QLatin1String("icon-bomb")) {
        // A real PNG of about 1 MB whose pixels take 1 GiB.
        static const QByteArray bomb = HostilePayload::blackPng(16384, 16384);
        send(socket, 200, "image/png", bomb, request.keepAlive());
        return;
    }
    if (fault == QLatin1String("icon-drip")) {
        stream(socket, "image/png", true);
        return;
    }
    // Keep-alive is promised and the full length announced, but only the first half is sent before
    // the close.
    if (broken) {
        // The whole length is promised, half is sent, then the line goes dead.
        socket->write(
            HttpResponseHead::make(200, {{"Content-Type", "image/png"}}, png.size(), true) +
            png.left(png.size() / 2));
        // flush pushes the half body onto the socket before the disconnect begins.
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    send(socket, 200, "image/png", png, request.keepAlive());
}

void StoreSim::stream(QTcpSocket *socket, const QByteArray &type, bool drip)
{
    // Chunked, and never ending: as fast as the client reads, or a byte at a
    // time with a pause between.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                  "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    if (drip) {
        // The timer is a child of the socket, so it stops when the socket is destroyed. Each tick
        // writes a one-byte chunk.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->write("1\r\n \r\n"); });
        timer->start(m_options.dripMs);
        return;
    }
    // One chunk of 64 KiB, whose size line reads 10000 in hex.
    const QByteArray piece =
        QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, ' ') + "\r\n";
    // Whole pieces are written only while under 1 MiB is queued and the socket is connected.
    // Running again on every bytesWritten keeps the stream paced by the client's reading.
    const auto more = [socket, piece] {
        while (socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 1024 * 1024)
            socket->write(piece);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    // The first fill happens here, because bytesWritten fires only after something has been
    // written.
    more();
}

void StoreSim::send(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body,
                    bool keepAlive)
{
    // The length is always body.size(). When keep-alive is off, disconnectFromHost closes the
    // connection after the queued bytes are written.
    socket->write(HttpResponseHead::make(status, {{"Content-Type", type}}, body.size(), keepAlive) +
                  body);
    if (!keepAlive)
        socket->disconnectFromHost();
}

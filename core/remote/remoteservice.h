#pragma once

#include <QByteArray>
#include <QObject>

class JsonCommandServer;

// The remote control of a service TV over its command channel: key codes
// (command 103) and screenshots, one or a stream (104); the pictures come
// back as Base64 text (202).
class RemoteService : public QObject
{
    Q_OBJECT

public:
    // link stays the caller's and must outlive the service.
    explicit RemoteService(JsonCommandServer *link, QObject *parent = nullptr);

signals:
    // One screenshot as the TV sent it: Base64 text of a picture file.
    void signalReadyImgBytes(QByteArray imgBytes);

public slots:
    void sendRcKeycodeToClient(int keycode);
    // autoSync: "auto", pictures until the next request; else "req", one.
    void sendScrShotReq(bool autoSync);

private:
    JsonCommandServer *m_link;
};

#pragma once

#include <QObject>
#include <QString>

// Becomes Qt's message handler once created: every message from any thread is
// formatted into one line ("Debug: hh:mm:ss.zzz  : text\n") and delivered
// through signalMsg on the thread that owns the instance (the GUI thread).
// A message longer than MaxMessageChars is cut, with a note of its length.
class MsgHandlerWapper : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxMessageChars = 4096;

    // Creates the instance on first use and installs the handler.
    static MsgHandlerWapper *instance();

    // The line for one message; pure, so it tests without a handler.
    static QString formatLine(QtMsgType type, const QString &msg, const QString &time);

signals:
    void signalMsg(const QString &msg);

private:
    explicit MsgHandlerWapper(QObject *parent);
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &msg);
};

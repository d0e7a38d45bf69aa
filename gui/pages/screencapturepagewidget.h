#pragma once

#include "core/mirror/mirrorrestart.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QWidget>

class Config;
class MirrorLibrary;
class QCheckBox;
class QTimer;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The mirroring page: a combo box of the TVs of the last discovery scan, start and stop
// buttons, and one coloured status line that follows the status codes of the mirroring
// library. The library's codes may come on its own threads; the page applies them on its own.
class ScreencapturePageWidget : public QWidget
{
    Q_OBJECT

public:
    // library stays the caller's and must outlive the page.
    explicit ScreencapturePageWidget(MirrorLibrary *library, QWidget *parent = nullptr);

    // Where the page keeps its two settings (60 pictures/s, the stream offered to players) and
    // the file server's port that the offer names. Without a config the settings stay off.
    void setConfig(Config *config, quint16 httpPort);

    QString statusText() const;
    QColor statusColour() const;
    bool isConnected() const { return m_connected; }
    bool networkAlarm() const { return m_networkAlarm; }
    quintptr sessionHandle() const { return m_handle; }

signals:
    void startDelayTimer();

public slots:
    void msgDelayTimeOut();
    void startDelay();
    // Stops any session, then blocks for one second (before the TV is handed a media push).
    void stopScreenCapture();
    void on_startBtn_clicked();
    void on_stopBtn_clicked();
    void updateTvList(QStringList list);

private:
    void onStatus(int code, int kind, int value);
    void start();
    void restartLater(const QString &message);
    void onOptionToggled();
    void setStatus(const QString &text, const QColor &colour);
    static QString itemText(const QString &entry);

    MirrorLibrary *m_library;
    QPushButton *m_startBtn;
    QPushButton *m_stopBtn;
    QLabel *m_status;
    QComboBox *m_devices;
    QRadioButton *m_quality[3];
    QRadioButton *m_encode[2];
    quintptr m_handle = 0;
    QString m_tvAddress;
    QString m_chosenEntry;
    bool m_connected = false;
    bool m_networkAlarm = false;
    Config *m_config = nullptr;
    QCheckBox *m_fast;
    QCheckBox *m_offer;
    QTimer *m_restartTimer;
    MirrorRestart m_restart;
    QElapsedTimer m_clock;
    qint64 m_startedMs = 0;
};

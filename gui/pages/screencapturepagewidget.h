#pragma once

#include <QStringList>
#include <QWidget>

class MirrorLibrary;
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
};

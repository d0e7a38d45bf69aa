#pragma once

#include "core/mirror/mirrorstatus.h"
#include "core/tv/tvlisting.h"

#include <QWidget>

class MirrorControl;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The mirroring page: a combo box of the TVs of the last discovery scan (of
// every kind, each marked when it is not a Lumavane service TV), start and
// stop buttons, and one coloured status line. The session itself is the
// MirrorControl's. Starting on a DLNA TV says that mirroring to one is not
// there yet.
class ScreencapturePageWidget : public QWidget
{
    Q_OBJECT

public:
    // control stays the caller's and must outlive the page.
    explicit ScreencapturePageWidget(MirrorControl *control, QWidget *parent = nullptr);

    QString statusText() const;
    QColor statusColour() const;
    bool isConnected() const;
    bool networkAlarm() const;
    quintptr sessionHandle() const;

public slots:
    void on_startBtn_clicked();
    void on_stopBtn_clicked();
    void updateTvList(const TvListings &list);

private:
    static constexpr int KindRole = Qt::UserRole + 1;

    void setStatus(const QString &text, MirrorStatusEffect::Colour colour);
    void setStatusLine(const QString &text, const QColor &colour);
    void onRunningChanged(bool running);
    static QString itemText(const TvListing &listing);

    MirrorControl *m_control;
    QPushButton *m_startBtn;
    QPushButton *m_stopBtn;
    QLabel *m_status;
    QComboBox *m_devices;
    QRadioButton *m_quality[3];
    QRadioButton *m_encode[2];
};

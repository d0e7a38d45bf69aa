#pragma once

#include "core/mirror/mirrorstatus.h"
#include "core/tv/tvlisting.h"

#include <QWidget>

class DlnaMirror;
class MirrorControl;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The mirroring page: a combo box of the TVs of the last discovery scan (of
// every kind, each marked when it is not a Lumavane service TV), start and
// stop buttons, one coloured status line and the two mirroring settings (60
// pictures a second, the stream offered to players). The session and the
// settings are the MirrorControl's; a DLNA TV is mirrored to through
// DlnaMirror, and while one is chosen a hint says what to expect of it.
class ScreencapturePageWidget : public QWidget
{
    Q_OBJECT

public:
    // control and dlna stay the caller's and must outlive the page; httpPort is
    // the file server's, which the offer of the stream names. Without dlna,
    // DLNA TVs are listed but not mirrored to.
    ScreencapturePageWidget(MirrorControl *control, quint16 httpPort, DlnaMirror *dlna = nullptr,
                            QWidget *parent = nullptr);

    // What the page says under the list while a DLNA TV is chosen.
    static QString dlnaHint();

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
    static constexpr int IdRole = Qt::UserRole + 2;

    void setStatus(const QString &text, MirrorStatusEffect::Colour colour);
    void setStatusLine(const QString &text, const QColor &colour);
    void onRunningChanged(bool running);
    void updateHint();
    static QString itemText(const TvListing &listing);

    MirrorControl *m_control;
    DlnaMirror *m_dlna;
    QLabel *m_hint;
    QLabel *m_info;
    QPushButton *m_startBtn;
    QPushButton *m_stopBtn;
    QLabel *m_status;
    QComboBox *m_devices;
    QRadioButton *m_quality[3];
    QRadioButton *m_encode[2];
    QCheckBox *m_fast;
    QCheckBox *m_offer;
};

#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class Prompt;
class QGraphicsScene;
class RemoteKeyPad;
class TransportController;
class TransportPanelWidget;
class TvSession;

namespace Ui {
class CapturePageWidget;
}

// The remote control page: the key pad panel (and the keyboard while the page
// has focus) sends key codes to the TV; the TV's screenshots, once or
// continuously, fill the preview stretched to its size, and the screenshot
// button saves the next one as a JPEG and opens it. Screenshots are decoded
// on a worker thread, one at a time (one that comes meanwhile waits, a newer
// one replacing it), within ScreenshotBytes' limits and at most at the
// preview's size; the page keeps that one picture. A TV that takes no keys
// but reports playback (a DLNA renderer) gets the transport panel in the key
// pad's place, and the keyboard drives that. What the bound TV cannot do is
// off, with a line that says why.
class CapturePageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CapturePageWidget(TvSession *session, QWidget *parent = nullptr);
    ~CapturePageWidget() override;

    // Questions and file choosers go to prompt (not owned) from now on.
    void setPrompt(Prompt *prompt);
    RemoteKeyPad *keyPad() const;
    TransportController *transport() const { return m_transport; }
    TransportPanelWidget *transportPanel() const { return m_transportPanel; }
    // The transport panel stands in for the key pad.
    bool showsTransport() const;
    QGraphicsScene *scene() const { return m_scene; }
    // The last picture that arrived whole, as the preview holds it (null
    // before the first).
    QImage picture() const { return m_picture.toImage(); }
    // A screenshot is being decoded.
    bool isDecoding() const { return m_decoding; }
    bool isSavePending() const { return m_saveNext; }
    QString savePath() const;

    // A screenshot's Base64 text as a picture, scaled down to fit target when
    // it is larger (a valid target only); null when it is not an image or
    // breaks the limits of ScreenshotBytes.
    static QImage loadPicture(const QByteArray &base64, const QSize &target = QSize(),
                              QString *why = nullptr);
    // Why the bound TV takes no keys or sends no screenshots, empty when it
    // does (or when no TV is linked).
    QString capabilityNote() const;

signals:
    void sendRcKeycodeToClient(int keycode);
    void sendScrShotToClient(bool autoSync = false);

public slots:
    void slotParseImgData(QByteArray imgBytes);

private slots:
    void on_syncTVBtn_clicked();
    void on_captureTvBtn_clicked();
    void on_savePathBtn_clicked();
    void on_autoSyncCheckBox_toggled(bool checked);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool childHasFocus() const;
    void decode(const QByteArray &base64);
    void decoded(const QImage &image, const QString &why, bool saveWanted);
    void showPicture(const QPixmap &picture);
    void followTv();

    Ui::CapturePageWidget *ui;
    TvSession *m_session;
    Prompt *m_prompt;
    QGraphicsScene *m_scene;
    TransportController *m_transport;
    TransportPanelWidget *m_transportPanel;
    QPixmap m_picture;
    QPixmap m_shown; // what the preview shows: the guide, then the last picture
    bool m_saveNext = false;
    bool m_decoding = false;
    QByteArray m_waiting;        // the screenshot that came while one was decoded
    bool m_keyboardHold = false; // a hold key is down on the keyboard
};

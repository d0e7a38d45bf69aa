#pragma once

#include "core/tv/tvlisting.h"
#include "gui/widgets/windowdragger.h"

#include <QDialog>

class QHostAddress;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
class ImageButton;
class TextButton;
class TvlistListItem;

// The frameless TV chooser: one row per TV that answered the last scans,
// of every kind, each marked with its kind. Choosing a row emits its listing.
// Below the rows, a TV that the scans do not reach is asked by its address.
class TvlistDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TvlistDialog(QWidget *parent = nullptr);

    QListWidget *listWidget() const { return m_list; }
    QLineEdit *addressField() const { return m_address; }
    TextButton *addressButton() const { return m_addressButton; }
    // What the address row last said: asked, or why not.
    QString addressNote() const;
    // The address field takes the keyboard.
    void focusAddress();

signals:
    void signalConnReqest(const TvListing &listing);
    // Shown or hidden.
    void openChanged(bool open);
    // The user named a TV's IPv4 address.
    void addressEntered(const QHostAddress &address);

public slots:
    void updateTvList(const TvListings &list);
    void on_closeButton_clicked();
    void onItemConnBtnClicked(TvlistListItem *wgt);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void addRow(const TvListing &listing);
    void applyTvList(const TvListings &list);
    void flushPendingList();
    void buildAddressRow(QLayout *layout);
    void askAddress();

    QListWidget *m_list;
    QLabel *m_emptyHint;
    QLineEdit *m_address = nullptr;
    TextButton *m_addressButton = nullptr;
    QLabel *m_addressNote = nullptr;
    ImageButton *m_closeButton;
    WindowDragger m_dragger;
    QTimer *m_coalesce;
    TvListings m_pendingList;
    TvListings m_rows; // what each row shows, in row order
    bool m_hasPending = false;
};

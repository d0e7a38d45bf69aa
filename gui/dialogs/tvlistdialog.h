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
// Below the rows a field takes the address of a TV that the scans do not reach
// (an IPv4 address asks TVs of both kinds, the URL of a description a DLNA TV);
// what came of it is said under the field.
class TvlistDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TvlistDialog(QWidget *parent = nullptr);

    QListWidget *listWidget() const { return m_list; }
    QLineEdit *addressEdit() const { return m_address; }
    TextButton *addButton() const { return m_addButton; }
    // What came of the last address added, empty while none.
    QString addressNote() const;
    // The address field takes the keyboard.
    void focusAddress();

signals:
    void signalConnReqest(const TvListing &listing);
    // Shown or hidden.
    void openChanged(bool open);
    // The user asks for the TV at text (trimmed, not empty): an IPv4 address
    // (then also addressEntered) or a description URL.
    void addByAddress(const QString &text);
    // The user named a TV's IPv4 address.
    void addressEntered(const QHostAddress &address);

public slots:
    void updateTvList(const TvListings &list);
    // The TV asked for by address is in the list now, or was not found.
    void onAdded(const QString &text, const TvListing &listing);
    void onAddFailed(const QString &text, const QString &why);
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
    void requestAdd();
    void setAddressNote(const QString &text, bool failed);
    static QString notAnAddress(const QString &text);

    QListWidget *m_list;
    QLabel *m_emptyHint;
    ImageButton *m_closeButton;
    QLineEdit *m_address;
    TextButton *m_addButton;
    QLabel *m_addressNote;
    WindowDragger m_dragger;
    QTimer *m_coalesce;
    TvListings m_pendingList;
    TvListings m_rows; // what each row shows, in row order
    bool m_hasPending = false;
};

#pragma once

#include "core/tv/tvlisting.h"
#include "gui/widgets/windowdragger.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QTimer;
class ImageButton;
class TvlistListItem;

// The frameless TV chooser: one row per TV that answered the last scans,
// of every kind, each marked with its kind. Choosing a row emits its listing.
class TvlistDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TvlistDialog(QWidget *parent = nullptr);

    QListWidget *listWidget() const { return m_list; }

signals:
    void signalConnReqest(const TvListing &listing);
    // Shown or hidden.
    void openChanged(bool open);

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

    QListWidget *m_list;
    QLabel *m_emptyHint;
    ImageButton *m_closeButton;
    WindowDragger m_dragger;
    QTimer *m_coalesce;
    TvListings m_pendingList;
    TvListings m_rows; // what each row shows, in row order
    bool m_hasPending = false;
};

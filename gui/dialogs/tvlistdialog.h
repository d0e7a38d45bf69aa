#pragma once

#include "gui/widgets/windowdragger.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QTimer;
class ImageButton;
class TvlistListItem;

// The frameless TV chooser: one row per TV that answered the last scans.
// Choosing a row emits the row's TV entry string.
class TvlistDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TvlistDialog(QWidget *parent = nullptr);

    QListWidget *listWidget() const { return m_list; }

signals:
    void signalConnReqest(QString entry);

public slots:
    void updateTvList(QStringList list);
    void on_closeButton_clicked();
    void onItemConnBtnClicked(TvlistListItem *wgt);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void addRow(const QString &entry);
    void applyTvList(QStringList list);
    void flushPendingList();

    QListWidget *m_list;
    QLabel *m_emptyHint;
    ImageButton *m_closeButton;
    WindowDragger m_dragger;
    QTimer *m_coalesce;
    QStringList m_pendingList;
    bool m_hasPending = false;
};

#pragma once

#include "core/link/appinfo.h"

#include <QWidget>

namespace Ui {
class KivoAppListItemWidget;
}

// One cell of the store grid: the app's icon (from the icon cache, once the
// page has it there), title, size and a button that asks for the app to be
// installed on the bound TV.
class KivoAppListItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KivoAppListItemWidget(QWidget *parent = nullptr);
    ~KivoAppListItemWidget() override;

    // The look of the cells, set once on whatever holds them: a style sheet
    // of each cell's own would be parsed and kept once per cell.
    static QString gridStyleSheet();

    // Where the app's icon is cached (it may not be there yet).
    void setIconPath(const QString &path) { m_iconPath = path; }
    QString iconPath() const { return m_iconPath; }
    // True once a fetched icon replaced the default picture.
    bool showsIcon() const { return m_showsIcon; }

signals:
    void installRequested(AppInfo info);

public slots:
    void setAppInfo(AppInfo info);
    void setName(QString name);
    void setAppSize(QString sizeStr);
    // Shows the icon from the cache, decoded on a worker thread (so a moment
    // later); a missing, broken or oversized one leaves the default.
    void updateIcon();
    AppInfo getAppInfo();

private slots:
    void on_instBtn_clicked();

private:
    void showIcon(const QPixmap &pixmap);

    Ui::KivoAppListItemWidget *ui;
    AppInfo m_info;
    QString m_iconPath;
    bool m_showsIcon = false;
    bool m_decoding = false;
};

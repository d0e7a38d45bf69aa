#pragma once

#include "core/link/appinfo.h"

#include <QPointer>
#include <QWidget>

class JsonCommandServer;
class QNetworkAccessManager;

namespace Ui {
class KivoAppListItemWidget;
}

// One cell of the store grid: the app's icon (fetched into the icon cache),
// title, size and a button that makes the bound TV install the app.
class KivoAppListItemWidget : public QWidget
{
    Q_OBJECT
public:
    // network fetches the icon; it is shared and outlives the cell.
    explicit KivoAppListItemWidget(QNetworkAccessManager *network, QWidget *parent = nullptr);
    ~KivoAppListItemWidget() override;

    // The look of the cells, set once on whatever holds them: a style sheet
    // of each cell's own would be parsed and kept once per cell.
    static QString gridStyleSheet();

    // The server that installs the app; none (or gone) makes the button do nothing.
    void setCommandServer(JsonCommandServer *server);
    QString iconPath() const { return m_iconPath; }
    // True once a fetched icon replaced the default picture.
    bool showsIcon() const { return m_showsIcon; }

public slots:
    void setAppInfo(AppInfo info);
    // Fetches the icon at url into the cache (or takes it from there) and shows it.
    void setIcon(QString url);
    void setName(QString name);
    void setAppSize(QString sizeStr);
    void updateIcon();
    AppInfo getAppInfo();

private slots:
    void on_instBtn_clicked();

private:
    Ui::KivoAppListItemWidget *ui;
    QNetworkAccessManager *m_network;
    AppInfo m_info;
    QString m_iconPath;
    QPointer<JsonCommandServer> m_server;
    bool m_showsIcon = false;
};

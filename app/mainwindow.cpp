/*
 * Builds the main window's form under the installed translation, loads the configuration on
 * construction and saves it on destruction, and paints a light panel inset ten pixels with a
 * fading shadow band around it.
 */
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/applog.h"
#include "app/config.h"
#include "app/translation.h"
#include "app/version.h"

#include <QPainter>
#include <QtMath>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    // The translator goes in first so every text of the form is looked up.
    installTranslation(&m_translator);
    ui = new Ui::MainWindow;
    ui->setupUi(this);
    setWindowTitle(QObject::tr("Smart TV Lumavane"));

    Config::loadConfig();

    ui->versionLabel->setText(versionText());
}

MainWindow::~MainWindow()
{
    Config::saveConfig();
    delete ui;
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    qCDebug(lcApp, "main window shown.");
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect inner = rect().adjusted(10, 10, -10, -10);
    painter.fillRect(inner, QColor(0xF5, 0xF6, 0xF8));
    // Ten one-pixel outlines step outward from the panel, their alpha falling with the square root
    // of the step: 150 at i=0, 100 at i=1, 50 at i=4, 0 at i=9.
    for (int i = 0; i < 10; ++i) {
        QColor color(0, 0, 0, 150 - int(50 * qSqrt(i)));
        painter.setPen(color);
        painter.drawRect(inner.adjusted(-i, -i, i, i));
    }
}

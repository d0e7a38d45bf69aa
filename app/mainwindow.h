#pragma once

#include <QMainWindow>
#include <QTranslator>

namespace Ui {
class MainWindow;
}

// The program's only main window: frameless and translucent, with a painted
// drop shadow. It installs the translation before it builds its form, loads
// the configuration at construction and saves it in its destructor.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QTranslator m_translator;
    Ui::MainWindow *ui;
};

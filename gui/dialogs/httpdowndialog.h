#pragma once

#include "core/tvfiles/exportitem.h"
#include "core/tvfiles/exportqueue.h"

#include <QDialog>
#include <QElapsedTimer>

class Prompt;

namespace Ui {
class HttpDownDialog;
}

// The export window: fetches the queued TV files one after another from the
// TV's export server into the chosen folder, showing the file in progress,
// "n/total", the bytes and the rate. Its button ends the file in progress;
// closing the window ends the whole export. It closes itself after the last
// file and deletes itself when closed.
class HttpDownDialog : public QDialog
{
    Q_OBJECT
public:
    // prompt (not owned) answers the overwrite and redirect questions and
    // shows the failures; it must outlive the dialog.
    HttpDownDialog(const ExportItems &items, const QString &destinationDir, const QString &host,
                   quint16 port, Prompt *prompt, QWidget *parent = nullptr);
    ~HttpDownDialog() override;

    // Folders to make below the destination before the first file.
    void setFolders(const QStringList &folders);
    ExportQueue *queue() const { return m_queue; }
    QString numberText() const;
    QString fileNameText() const;
    QString rateText() const;
    // The bar's maximum is 0 (a busy bar) while the file's length is unknown.
    int progressMaximum() const;
    int progressValue() const;

    // Starts the queue (after show(), so questions have a window to stand over).
    void start();

public slots:
    void cancelDownload();
    void on_closeButton_clicked();

protected:
    void reject() override;

private:
    void onFileStarted(int number, int total, const QString &fileName);
    void onProgress(qint64 received, qint64 length);
    void onFileFinished(const QString &fileName, ExportQueue::Outcome outcome,
                        const QString &error);

    Ui::HttpDownDialog *ui;
    Prompt *m_prompt;
    ExportQueue *m_queue;
    QElapsedTimer m_clock;
};

#pragma once

#include "core/tvfiles/exportitem.h"
#include "core/tvfiles/exportqueue.h"

#include <QPointer>

#include <QDialog>
#include <QElapsedTimer>

class FolderWalk;
class Prompt;

namespace Ui {
class HttpDownDialog;
}

// The export window: fetches the queued TV files one after another from the
// TV's export server into the chosen folder, showing the file in progress,
// "n/total", the bytes and the rate. Its button ends the file in progress;
// closing the window ends the whole export. It closes itself after the last
// file and deletes itself when closed. While the TV's folders are still being
// listed (collect), it shows how many folders and files were found, and its
// button or closing it cancels the export before anything is fetched.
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

    // Shows the progress of walk until begin() or a cancel.
    void collect(FolderWalk *walk);
    bool isCollecting() const { return m_collecting; }
    // The walk's result: the files and folders to fetch, then start().
    void begin(const ExportItems &items, const QStringList &folders);
    // Starts the queue (after show(), so questions have a window to stand over).
    void start();

signals:
    // The user cancelled while the folders were still being listed.
    void collectCancelled();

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
    void onFinished();
    void cancelCollecting();

    Ui::HttpDownDialog *ui;
    Prompt *m_prompt;
    ExportQueue *m_queue;
    QElapsedTimer m_clock;
    bool m_collecting = false;
    // Files whose redirect was refused, told once at the end.
    QStringList m_refused;
};

/*
 * Runs the export window around an ExportQueue it creates as its child. The constructor wires the
 * queue's overwrite and redirect questions to the Prompt, and the queue's signals to slots that
 * update the labels and the bar. When the TV's folders are listed first, collect() shows the
 * walk's counts, begin() hands the queue its items, and start() runs it. Save and transfer
 * failures are told per file; refused redirects are gathered and told once when the queue
 * finishes, after which the window closes.
 */
#include "gui/dialogs/httpdowndialog.h"
#include "ui_httpdowndialog.h"

#include "core/base/formatsize.h"
#include "core/tvfiles/folderwalk.h"
#include "gui/dialogs/prompt.h"
#include "gui/widgets/controlname.h"

HttpDownDialog::HttpDownDialog(const ExportItems &items, const QString &destinationDir,
                               const QString &host, quint16 port, Prompt *prompt, QWidget *parent)
    : QDialog(parent), ui(new Ui::HttpDownDialog), m_prompt(prompt),
      m_queue(new ExportQueue(host, port, destinationDir, items, this))
{
    ui->setupUi(this);
    setWindowTitle(QObject::tr("Export"));
    nameControl(ui->closeButton, QString(), QObject::tr("Stop exporting the file in progress"));
    // With this set, a close(), including the one in onFinished, deletes the dialog and with it
    // the queue, its child.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    ui->numberLabel->setText(QStringLiteral("%1/%2").arg(1).arg(items.size()));

    // The answers come from m_prompt, so a test Prompt can reply without a box.
    m_queue->confirmOverwrite = [this](const QString &fileName) {
        return m_prompt->question(
            this, QObject::tr("export"),
            QStringLiteral("%1 %2%3").arg(QObject::tr("file"), fileName,
                                          QObject::tr(" already exists.overwrite?")));
    };
    m_queue->confirmRedirect = [this](const QUrl &url) {
        return m_prompt->question(
            this, QObject::tr("export"),
            QStringLiteral("%1 %2 ?").arg(QObject::tr("Redirect to"), url.toString()));
    };
    connect(m_queue, &ExportQueue::fileStarted, this, &HttpDownDialog::onFileStarted);
    connect(m_queue, &ExportQueue::progress, this, &HttpDownDialog::onProgress);
    connect(m_queue, &ExportQueue::fileFinished, this, &HttpDownDialog::onFileFinished);
    connect(m_queue, &ExportQueue::finished, this, &HttpDownDialog::onFinished);
}

HttpDownDialog::~HttpDownDialog()
{
    delete ui;
}

void HttpDownDialog::setFolders(const QStringList &folders)
{
    m_queue->setFolders(folders);
}

QString HttpDownDialog::numberText() const
{
    return ui->numberLabel->text();
}

QString HttpDownDialog::fileNameText() const
{
    return ui->filenameLabel->text();
}

QString HttpDownDialog::rateText() const
{
    return ui->rateLabel->text();
}

int HttpDownDialog::progressMaximum() const
{
    return ui->progressBar->maximum();
}

int HttpDownDialog::progressValue() const
{
    return ui->progressBar->value();
}

void HttpDownDialog::collect(FolderWalk *walk)
{
    m_collecting = true;
    ui->numberLabel->clear();
    ui->filenameLabel->setText(QObject::tr("Listing the TV's folders..."));
    // A range of 0..0 shows a busy bar, since nothing is known yet of the files to come.
    ui->progressBar->setRange(0, 0);
    ui->rateLabel->clear();
    // This connection outlives begin(). m_collecting keeps late progress signals from overwriting
    // the rate label once the export has begun.
    connect(walk, &FolderWalk::progress, this, [this](int folders, int files) {
        if (m_collecting)
            ui->rateLabel->setText(QObject::tr("%1 folders, %2 files").arg(folders).arg(files));
    });
}

void HttpDownDialog::begin(const ExportItems &items, const QStringList &folders)
{
    m_collecting = false;
    // Items and folders are replaced before start(), and the number label resets to "1/n" for the
    // new count.
    m_queue->setItems(items);
    m_queue->setFolders(folders);
    ui->numberLabel->setText(QStringLiteral("%1/%2").arg(1).arg(items.size()));
    ui->filenameLabel->clear();
    ui->rateLabel->clear();
}

void HttpDownDialog::start()
{
    m_queue->start();
}

void HttpDownDialog::cancelCollecting()
{
    m_collecting = false;
    // The owner hears of the cancel through collectCancelled, and the queue is stopped as well.
    emit collectCancelled();
    m_queue->stop();
}

void HttpDownDialog::cancelDownload()
{
    // While the folders are listed there is no file in progress, so the button cancels the whole
    // export instead.
    if (m_collecting) {
        cancelCollecting();
        return;
    }
    m_queue->cancelCurrent();
}

void HttpDownDialog::on_closeButton_clicked()
{
    cancelDownload();
}

void HttpDownDialog::reject()
{
    // Closing the window (its title bar, Escape) ends the export: nothing more is fetched.
    if (m_collecting)
        cancelCollecting();
    else if (!m_queue->isFinished())
        m_queue->stop();
    QDialog::reject();
}

void HttpDownDialog::onFinished()
{
    // Told once, not a box per file: a hostile TV may redirect every file.
    if (!m_refused.isEmpty()) {
        // Worked: 13 refused files show the first 10 lines, then "and 3 more".
        const int shown = 10;
        QStringList lines = m_refused.mid(0, shown);
        if (m_refused.size() > shown)
            lines << QObject::tr("and %1 more").arg(m_refused.size() - shown);
        // Cleared before the warning, so the same files are never told twice.
        m_refused.clear();
        m_prompt->warning(this, QObject::tr("export"),
                          QObject::tr("Not exported, for a redirect that was not followed:") +
                              QLatin1Char('\n') + lines.join(QLatin1Char('\n')));
    }
    close();
}

void HttpDownDialog::onFileStarted(int number, int total, const QString &fileName)
{
    ui->numberLabel->setText(QStringLiteral("%1/%2").arg(number).arg(total));
    ui->filenameLabel->setText(fileName);
    // Each file starts with a busy bar, an empty rate and a fresh clock; its first progress signal
    // sets the real range.
    ui->progressBar->setRange(0, 0);
    ui->rateLabel->clear();
    m_clock.start();
}

void HttpDownDialog::onProgress(qint64 received, qint64 length)
{
    // The bar counts in KiB so a file of any size fits its int range.
    if (length > 0) {
        // Worked: a 5,000,000-byte file gives a maximum of 4882, and 2,500,000 bytes received give
        // 2441. Without the floor of 1, a file under 1 KiB would give a maximum of 0, a busy bar.
        ui->progressBar->setRange(0, int(qMax<qint64>(1, length / 1024)));
        ui->progressBar->setValue(int(received / 1024));
    } else {
        ui->progressBar->setRange(0, 0);
    }
    // Held at 1 ms or more, so the rate below never divides by zero right after the clock starts.
    const qint64 ms = qMax<qint64>(1, m_clock.elapsed());
    QString text = formatSize(quint64(received));
    if (length > 0)
        text += QStringLiteral(" / ") + formatSize(quint64(length));
    // Worked: 2,000,000 bytes after 500 ms give 4,000,000 bytes per second, which formatSize then
    // renders.
    text += QStringLiteral("    %1/s").arg(formatSize(quint64(received * 1000 / ms)));
    ui->rateLabel->setText(text);
}

void HttpDownDialog::onFileFinished(const QString &fileName, ExportQueue::Outcome outcome,
                                    const QString &error)
{
    // Save and transfer failures are shown at once, a refused redirect is only collected for
    // onFinished, and any other outcome shows nothing.
    switch (outcome) {
    case ExportQueue::SaveFailed:
        m_prompt->warning(
            this, QObject::tr("Export"),
            QStringLiteral("%1%2: %3.").arg(QObject::tr("Unable to save file "), fileName, error));
        break;
    case ExportQueue::TransferFailed:
        m_prompt->warning(this, QObject::tr("export"),
                          QStringLiteral("%1 %2.").arg(QObject::tr("export failed:"), error));
        break;
    case ExportQueue::Done:
        ui->filenameLabel->setText(fileName);
        break;
    case ExportQueue::RedirectRefused:
        m_refused << QStringLiteral("%1: %2").arg(fileName, error);
        break;
    default:
        break;
    }
}

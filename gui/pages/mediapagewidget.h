#pragma once

#include "gui/dialogs/filechooser.h"

#include <QWidget>

class QLabel;
class SearchButton;
class Tv;
class TvSession;

namespace Ui {
class MediaPageWidget;
}

// The media page: the user picks one local video, song or picture in a file
// dialog, or drops one video or song on the page, and the bound TV plays it
// (the window hands the path to the session, which pushes it through the
// TV's interface). The page keeps no list of its own; its store area only
// shows the empty state.
class MediaPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MediaPageWidget(TvSession *session, QWidget *parent = nullptr);
    ~MediaPageWidget() override;

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    SearchButton *searchButton() const { return m_searchButton; }
    // What became of the last push, for TVs that say (empty when hidden).
    QString pushNote() const;

signals:
    // The absolute local path of the file to play, '/'-separated.
    void pushMovieUriToClient(QString path);
    // Mirroring must stop before a chosen file is pushed (the push then waits
    // for the TV to leave it).
    void stopPcScreenCapture();

private slots:
    void on_localAppBtn_clicked();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void followTv(Tv *tv);

    Ui::MediaPageWidget *ui;
    TvSession *m_session;
    SearchButton *m_searchButton;
    QLabel *m_pushNote;
    FileChooser m_chooseFile;
};

#pragma once

#include "core/settings/sharelist.h"

#include <QWidget>

class Prompt;
class QCheckBox;
class QLabel;
class QTableWidget;
class TextButton;
class TvSession;

// The page on which the user chooses the folders the TV may browse: a table
// of up to ten folders, each with a tick that offers it and a delete button;
// folders come from the folder chooser or from dropping one folder on the
// page. Every change is written to the configuration at once, and the file
// server reads it for the TV's next request.
class ShareManageWidget : public QWidget
{
    Q_OBJECT
public:
    // session is kept alive by the caller for the page's whole life.
    explicit ShareManageWidget(TvSession *session, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // Warnings and the folder chooser go to prompt (not owned) from now on.
    void setPrompt(Prompt *prompt) { m_prompt = prompt; }
    // "Share with DLNA TVs": the media server over the ticked folders.
    QCheckBox *dlnaSwitch() const { return m_dlnaSwitch; }
    const ShareList &shares() const { return m_shares; }
    bool isHintShown() const;

    // Adds a folder as a new, unticked row and saves it. Answers the row, or
    // -1 (empty, already listed, or the table is full: then a warning shows).
    int addFolder(const QString &path);

public slots:
    void on_localDirBtn_clicked();
    void on_allButton_clicked();
    void on_noneButton_clicked();
    void OnBtnTableCheckboxClicked(bool checked);
    void OnBtnTableDeleteClicked();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void addFolderRow(const ShareList::Share &share);
    int rowOf(QObject *cellChild) const;
    void updateHint();
    void setAllTicks(bool checked);

    void changed();

    TvSession *m_session;
    ShareList m_shares;
    Prompt *m_prompt;
    QCheckBox *m_dlnaSwitch;
    QTableWidget *m_table;
    QWidget *m_hint;
    QLabel *m_emptyLabel;
    TextButton *m_localDirBtn;
    TextButton *m_allButton;
    TextButton *m_noneButton;
};

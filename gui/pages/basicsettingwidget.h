#pragma once

#include "core/base/settings.h"
#include "core/update/updatecheck.h"

#include <QWidget>

#include <memory>

class AutoStart;
class BorderSwitchButton;
class Prompt;
class QComboBox;
class QLabel;
class QLineEdit;
class TextButton;
class TvSession;

// The settings dialog's first page: three on/off pairs (automatic link at
// start, start at log-on, minimise to the notification area), each writing
// its configuration key only when the value changes, the version check, the
// app store's address and the language of the window.
class BasicSettingWidget : public QWidget
{
    Q_OBJECT
public:
    // session is kept alive by the caller for the page's whole life.
    explicit BasicSettingWidget(TvSession *session, QWidget *parent = nullptr);
    ~BasicSettingWidget() override;

    UpdateCheck *updateCheck() const { return m_update; }
    // The switches of the flag stored under key ("AUTO_LINK", ...).
    BorderSwitchButton *onButton(const QString &key) const;
    BorderSwitchButton *offButton(const QString &key) const;
    // Questions and notices go to prompt (not owned) from now on.
    void setPrompt(Prompt *prompt) { m_prompt = prompt; }
    QLineEdit *storeField() const { return m_storeField; }
    // Why the address in the field was not kept, empty when it was.
    QString storeError() const;
    QComboBox *languageBox() const { return m_languageBox; }

signals:
    // The updater runs: the program should end.
    void quitApp();

public slots:
    void on_autoLinkOnButton_clicked();
    void on_autoLinkOffButton_clicked();
    void on_updateButton_clicked();
    void on_runOnBootOnButton_clicked();
    void on_runOnBootOffButton_clicked();
    void on_minToIconOnButton_clicked();
    void on_minToIconOffButton_clicked();

private:
    struct Pair
    {
        Settings::Flag flag;
        BorderSwitchButton *on;
        BorderSwitchButton *off;
    };

    void addPair(Settings::Flag flag, const char *name, const QString &label, int y);
    QLabel *addLabel(const char *name, const QString &text, int y);
    void addStoreRow(int y);
    void addLanguageRow(int y);
    void storeEdited();
    void askUpgrade();
    void showNotice(UpdateCheck::Notice notice, const QString &text);

    TvSession *m_session;
    Settings &m_settings;
    Prompt *m_prompt;
    std::unique_ptr<AutoStart> m_autoStart;
    UpdateCheck *m_update;
    QList<Pair> m_pairs;
    QLabel *m_updateLabel;
    TextButton *m_updateButton;
    QLineEdit *m_storeField = nullptr;
    QLabel *m_storeError = nullptr;
    QComboBox *m_languageBox = nullptr;
};

#pragma once

#include "core/base/settings.h"

#include <QStringList>

class QTranslator;

// The languages of the window: its texts are written in English and
// translated into Chinese (":/cn.qm", embedded).
enum class UiLanguage
{
    English,
    Chinese,
};

// Chinese for a desktop whose first language is Chinese (zh, zh_CN, zh-TW,
// ...), English for any other (en_US, de_DE, C, none).
UiLanguage languageForDesktop(const QStringList &uiLanguages);
// The user's choice in the settings, or the desktop's language when it is
// Automatic.
UiLanguage chooseLanguage(Settings::Language setting, const QStringList &uiLanguages);
// The desktop's languages, most wanted first (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), as Qt reads them.
QStringList desktopLanguages();

// Installs what language needs on the application: for Chinese the embedded
// translation into translator and, where the system has it, Qt's own
// (the buttons of its dialogs) into qtTranslator; for English nothing.
// False when the embedded translation cannot be loaded.
bool installTranslation(QTranslator *translator, QTranslator *qtTranslator, UiLanguage language);
// The embedded Chinese translation alone (tests).
bool installTranslation(QTranslator *translator);

// Makes the embedded resources of the core library available (static linking
// drops them otherwise). Called by installTranslation and by tests.
void initCoreResources();

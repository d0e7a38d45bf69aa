#include "core/base/translation.h"

#include "core/base/applog.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void initCoreResources()
{
    Q_INIT_RESOURCE(translations);
}

UiLanguage languageForDesktop(const QStringList &uiLanguages)
{
    // Only the first counts: a desktop that asks for German before Chinese
    // reads English here, as it would read German where there is German.
    const QString first = uiLanguages.value(0).toLower();
    if (first == QLatin1String("zh") || first.startsWith(QLatin1String("zh_")) ||
        first.startsWith(QLatin1String("zh-")))
        return UiLanguage::Chinese;
    return UiLanguage::English;
}

UiLanguage chooseLanguage(Settings::Language setting, const QStringList &uiLanguages)
{
    switch (setting) {
    case Settings::Language::Chinese:
        return UiLanguage::Chinese;
    case Settings::Language::English:
        return UiLanguage::English;
    case Settings::Language::Automatic:
        break;
    }
    return languageForDesktop(uiLanguages);
}

QStringList desktopLanguages()
{
    return QLocale::system().uiLanguages();
}

bool installTranslation(QTranslator *translator)
{
    initCoreResources();
    if (!translator->load(QStringLiteral(":/cn.qm"))) {
        qCDebug(lcApp, "translation :/cn.qm could not be loaded.");
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

bool installTranslation(QTranslator *translator, QTranslator *qtTranslator, UiLanguage language)
{
    if (language != UiLanguage::Chinese)
        return true;
    // Qt's own texts come with the system's Qt (qttranslations5-l10n); without
    // them its dialogs keep their English buttons.
    if (qtTranslator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                           QStringLiteral("_"),
                           QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTranslator);
    else
        qCDebug(lcApp, "Qt's own Chinese texts (qtbase_zh_CN.qm) are not installed.");
    return installTranslation(translator);
}

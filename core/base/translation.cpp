#include "core/base/translation.h"

#include "core/base/applog.h"

#include <QCoreApplication>
#include <QTranslator>

void initCoreResources()
{
    Q_INIT_RESOURCE(translations);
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

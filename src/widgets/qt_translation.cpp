/*
 * Tries two folders in order and installs the first qtbase_zh_CN file that loads, or deletes the
 * translator when neither has one.
 */
#include "widgets/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

bool install_qt_chinese(QCoreApplication* app) {
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    // A child of `app`, since installing a translator does not take ownership.
    auto* translator = new QTranslator(app);
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}

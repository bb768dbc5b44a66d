#include "widgets/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QSettings>
#include <QTranslator>
#include <optional>
#include <utility>

namespace language {

namespace {
const QString kKey = QStringLiteral("interface/language");

std::optional<Language> from_code(const QString& code) {
    if (code == QLatin1String("zh")) return Language::Chinese;
    if (code == QLatin1String("en")) return Language::English;
    return std::nullopt;
}

// The translators this installed, removed when another language is chosen.
QList<QPointer<QTranslator>>& installed() {
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

bool install_translator(QTranslator* translator) {
    if (!QCoreApplication::installTranslator(translator)) return false;
    installed().append(translator);
    return true;
}

std::optional<Language> from_environment() { return from_code(qEnvironmentVariable("CORLITH_LANG").trimmed()); }

// Qt's standard buttons (确定, 取消, 是, 否) and the context menus of entry
// fields: from Qt's translations folder, or a "translations" folder beside
// the program (the Windows package).
bool install_qt_chinese(QCoreApplication* app) {
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    auto* translator = new QTranslator(app);
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) return install_translator(translator);
    }
    delete translator;
    return false;
}

// The program's own texts are written in Chinese; English comes from the
// translation built into the program.
bool install_english(QCoreApplication* app) {
    auto* translator = new QTranslator(app);
    if (translator->load(QStringLiteral(":/i18n/corlith_en.qm"))) return install_translator(translator);
    delete translator;
    return false;
}
}  // namespace

bool set_by_environment() { return from_environment().has_value(); }

Language chosen(const QString& settings_file) {
    if (const std::optional<Language> forced = from_environment()) return *forced;
    const QSettings settings(settings_file, QSettings::IniFormat);
    return from_code(settings.value(kKey).toString()).value_or(Language::Chinese);
}

bool keep(const QString& settings_file, Language language) {
    QSettings settings(settings_file, QSettings::IniFormat);
    settings.setValue(kKey, language == Language::English ? QStringLiteral("en") : QStringLiteral("zh"));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool install(QCoreApplication* app, Language language) {
    for (const QPointer<QTranslator>& translator : std::exchange(installed(), {})) {
        if (!translator) continue;
        QCoreApplication::removeTranslator(translator);
        delete translator.data();
    }
    return language == Language::English ? install_english(app) : install_qt_chinese(app);
}

}  // namespace language

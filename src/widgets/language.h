#pragma once
// The interface's language: Simplified Chinese unless the user chose English
// in the 语言 / Language menu (kept in the per-user settings file) or the
// environment says otherwise (CORLITH_LANG=zh or en, for scripts and tests).
#include <QString>

class QCoreApplication;

namespace language {

enum class Language { Chinese, English };

// CORLITH_LANG when it is zh or en, else the choice kept in `settings_file`,
// else Chinese.
Language chosen(const QString& settings_file);

// Keeps the choice for the next start; false when the file could not be written.
bool keep(const QString& settings_file, Language language);

// Whether CORLITH_LANG decides, whatever the settings say.
bool set_by_environment();

// Installs the program's translation and Qt's own texts for `language`
// (Qt's texts are English as they stand) in place of those installed for
// another. False when a translation was not found; the texts it would have
// changed stay as they are.
bool install(QCoreApplication* app, Language language);

}  // namespace language

#pragma once
class QCoreApplication;

// Qt's own texts (the standard buttons 确定, 取消, 是, 否, the context menus of
// entry fields) in Simplified Chinese, whatever the system's locale, since
// the whole interface is Chinese. Looks in Qt's translations folder, then in
// a "translations" folder beside the program (the Windows package). False
// when no translation was found: Qt's English texts stay.
bool install_qt_chinese(QCoreApplication* app);

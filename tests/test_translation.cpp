// The interface in English: every text a user can see in the window, its
// menus, its dialogs, its boxes and its tooltips comes through the
// translation, so none of them still holds a Chinese character. And the
// decisions that used to read a display text read a code, whatever the
// language.
#include <QComboBox>
#include <QRegularExpression>
#include <QSettings>
#include <QTranslator>

#include "core/sessions/freerdp_client.h"
#include "interface_texts.h"
#include "widgets/status_style.h"
#include "widgets/language.h"

using namespace test_support;

namespace {

// Named in both languages on purpose, so that either reader finds it.
const QStringList kBilingual = {QStringLiteral("语言 / Language"), QStringLiteral("中文")};

bool has_chinese(const QString& text) {
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return cjk.match(text).hasMatch();
}

QStringList chinese_among(const QStringList& texts) {
    QStringList out;
    for (const QString& text : texts) {
        const QString shown = text.section(u'\t', 1);
        if (has_chinese(shown) && !kBilingual.contains(QString(shown).remove(u'&'))) out << text;
    }
    return out;
}

}  // namespace

class TranslationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(language::install(qApp, language::Language::English)); }

    void the_window_and_its_menus_are_english() {
        WorkDir dir;
        dir.write(interface_texts::kEveryStatus);
        Window w;
        QStringList texts = interface_texts::window_texts(w);
        for (const QString& word : {words::kNotProbed, words::kTesting, words::kOnline, words::kPingOnly,
                                    words::kOffline, words::kCheckError})
            texts << u"status word\t"_qs + status_style::shown(word) << u"status tip\t"_qs + status_style::tooltip(word);
        QVERIFY2(chinese_among(texts).isEmpty(), qPrintable(chinese_among(texts).join(u'\n')));
        QVERIFY(texts.contains(u"heading\tHost IP"_qs));
        QVERIFY(texts.contains(u"status\tOnline"_qs));
        // The filter's entry for every group is shown in English, and still
        // means every group to the commands.
        auto* filter = child<QComboBox>(w, "group_combobox");
        QCOMPARE(filter->currentText(), u"All groups"_qs);
        QCOMPARE(w->group_var(), words::kAllGroups);
        QCOMPARE(w->table().count(), 6);
        w->set_group_var(words::kAllGroups);
        QCOMPARE(filter->currentText(), u"All groups"_qs);
        // The file keeps its own words: nothing was written, and none of them changed.
        QVERIFY(dir.read().contains("在线(仅ping通)"));
    }

    void the_dialogs_are_english() {
        const QStringList texts = interface_texts::dialog_texts();
        QVERIFY2(chinese_among(texts).isEmpty(), qPrintable(chinese_among(texts).join(u'\n')));
        QVERIFY(texts.join(u'\n').contains(u"Export Servers"_qs));
    }

    // The boxes a command shows: what it says and what the box is titled.
    void the_boxes_are_english() {
        WorkDir dir;
        dir.write("1.1.1.1|3389|u||未检测|r|默认分组\r\n");
        Window w;
        const QStringList texts = interface_texts::box_texts(w);
        QVERIFY(texts.size() >= 16);
        QVERIFY2(chinese_among(texts).isEmpty(), qPrintable(chinese_among(texts).join(u'\n')));
    }

    // Texts made in the core, shown as they come.
    void core_texts_are_english() {
        const QStringList texts = {
            u"cause\t"_qs + sessions::exit_cause(147, sessions::ClientLog{}, false),
            u"cause\t"_qs + sessions::exit_cause(9, sessions::ClientLog{}, false),
            u"cause\t"_qs + sessions::exit_cause(1, sessions::ClientLog{}, true),
            u"answer\t"_qs + sessions::no_answer_text(30),
        };
        QVERIFY2(chinese_among(texts).isEmpty(), qPrintable(chinese_among(texts).join(u'\n')));
    }

    // Decisions read codes: the resolution chosen and a check's verdict do
    // not depend on the words the buttons and the table show.
    void decisions_do_not_read_display_texts() {
        WorkDir dir;
        Window w;
        QCOMPARE(w->res_var(), u"全屏幕"_qs);  // the choice, as the connection file wants it
        auto* full = child<QAbstractButton>(w, "res_radio_3");
        QCOMPARE(full->text(), u"Full screen"_qs);
        child<QAbstractButton>(w, "res_radio_1")->click();
        QCOMPARE(w->res_var(), u"1024x768"_qs);
        sessions::ClientLog log;
        log.saw_states = true;
        QCOMPARE(sessions::exit_cause_of(147, log, false), sessions::ExitCause::Unreachable);
        log.reached_login = true;
        QCOMPARE(sessions::exit_cause_of(147, log, false), sessions::ExitCause::LoginRefused);
    }

    // The menu changes the window at once and keeps the choice for the next
    // start; CORLITH_LANG wins over the kept choice at a start.
    void a_chosen_language_shows_at_once_and_is_kept() {
        WorkDir dir;
        dir.write(interface_texts::kEveryStatus);
        Window w;
        DialogRecorder boxes;
        const QString settings = QStringLiteral("view_settings.ini");
        qunsetenv("CORLITH_LANG");
        QCOMPARE(language::chosen(settings), language::Language::Chinese);

        child<QAction>(w, "chinese_action")->trigger();
        QStringList texts = interface_texts::window_texts(w);
        QVERIFY(texts.contains(u"connect_button\t连接"_qs));
        QVERIFY(texts.contains(u"heading\t主机IP"_qs));
        QVERIFY(texts.contains(u"status\t在线"_qs));
        QVERIFY(w.root->windowTitle().startsWith(u"Corlith远程批量管理 "_qs));
        QCOMPARE(child<QComboBox>(w, "group_combobox")->currentText(), u"所有分组"_qs);
        QCOMPARE(language::chosen(settings), language::Language::Chinese);

        child<QAction>(w, "english_action")->trigger();
        texts = interface_texts::window_texts(w);
        QVERIFY2(chinese_among(texts).isEmpty(), qPrintable(chinese_among(texts).join(u'\n')));
        QVERIFY(texts.contains(u"connect_button\tConnect"_qs));
        QVERIFY(w.root->windowTitle().startsWith(u"Corlith Remote Manager "_qs));
        QCOMPARE(child<QComboBox>(w, "group_combobox")->currentText(), u"All groups"_qs);
        QCOMPARE(w->table().count(), 6);
        QVERIFY(boxes.asked.isEmpty());
        QCOMPARE(language::chosen(settings), language::Language::English);
        QCOMPARE(QSettings(settings, QSettings::IniFormat).value(u"interface/language"_qs).toString(), u"en"_qs);

        qputenv("CORLITH_LANG", "zh");
        QCOMPARE(language::chosen(settings), language::Language::Chinese);
        child<QAction>(w, "english_action")->trigger();
        QCOMPARE(boxes.asked.size(), 1);  // the next start follows CORLITH_LANG, and says so
        qputenv("CORLITH_LANG", "something else");
        QCOMPARE(language::chosen(settings), language::Language::English);
        qunsetenv("CORLITH_LANG");
    }
};

QTEST_MAIN(TranslationTest)
#include "test_translation.moc"

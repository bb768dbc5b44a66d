// The Chinese interface, text for text, as it was before its texts went
// through the translation (tests/data/chinese_texts.txt, taken from that
// version with this same walk): moving a text into tr() must not change it.
#include <QFile>
#include <QMultiHash>

#include "interface_texts.h"

using namespace test_support;

class ChineseTextsTest : public QObject {
    Q_OBJECT

private slots:
    void the_texts_are_as_they_were() {
        WorkDir dir;
        dir.write(interface_texts::kEveryStatus);
        Window w;
        const QStringList texts =
            interface_texts::window_texts(w) + interface_texts::dialog_texts() + interface_texts::box_texts(w);
        if (const QString dump = qEnvironmentVariable("CORLITH_DUMP_TEXTS"); !dump.isEmpty()) {
            QFile out(dump);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write((texts.join(u'\n') + u'\n').toUtf8());
            QSKIP("texts written");
        }
        QFile golden(QStringLiteral(":/data/chinese_texts.txt"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QStringList before = QString::fromUtf8(golden.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // What came with the language menu, named in both languages.
        before << QStringLiteral("language_menu\t语言 / &Language") << QStringLiteral("menu\t语言 / &Language")
               << QStringLiteral("\t语言 / &Language") << QStringLiteral("\t语言 / &Language")
               << QStringLiteral("\t语言 / Language") << QStringLiteral("\t语言 / Language")
               << QStringLiteral("chinese_action\t中文") << QStringLiteral("chinese_action\t中文")
               << QStringLiteral("english_action\tEnglish") << QStringLiteral("english_action\tEnglish");
        // And with the shared inventory's commands in the 文件 menu.
        for (const char* t : {"shared_action\t共享清单...", "shared_action\t共享清单", "upload_action\t上传本地清单...",
                              "upload_action\t上传本地清单", "disconnect_shared_action\t断开共享清单",
                              "disconnect_shared_action\t断开共享清单"})
            before << QString::fromUtf8(t);
        QStringList now = texts;
        before.sort();
        now.sort();
        QStringList gone, added;
        for (const QString& t : before)
            if (!now.contains(t)) gone << t;
        for (const QString& t : now)
            if (!before.contains(t)) added << t;
        QVERIFY2(gone.isEmpty() && added.isEmpty(), qPrintable(QStringLiteral("gone:\n") + gone.join(u'\n') +
                                                               QStringLiteral("\nnew:\n") + added.join(u'\n')));
        QCOMPARE(now, before);
    }

    // Through English and back, the window says exactly what it said.
    void back_from_english_the_texts_are_the_same() {
        WorkDir dir;
        dir.write(interface_texts::kEveryStatus);
        Window w;
        const QStringList first = interface_texts::window_texts(w);
        child<QAction>(w, "english_action")->trigger();
        QVERIFY(interface_texts::window_texts(w) != first);
        child<QAction>(w, "chinese_action")->trigger();
        QCOMPARE(interface_texts::window_texts(w), first);
    }
};

QTEST_MAIN(ChineseTextsTest)
#include "test_chinese_texts.moc"

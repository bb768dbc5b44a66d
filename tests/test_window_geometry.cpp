// The main window and its dialogs on a small screen at scale 2 (1400×1000
// pixels, so 700×500 for the program): nothing larger than the screen's
// available area, every title bar on the screen. Runs with QT_SCALE_FACTOR=2
// and an offscreen screen of that size whose windows have frames.
#include <QScreen>

#include "test_support.h"

using namespace test_support;

namespace {

void check_fits(QWidget* window) {
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    QVERIFY2(area.contains(frame.topLeft()), qPrintable(QStringLiteral("%1 starts outside %2")
                                                             .arg(QDebug::toString(frame), QDebug::toString(area))));
    QVERIFY2(window->width() <= area.width() && window->height() <= area.height(),
             qPrintable(QDebug::toString(window->geometry())));
}

}  // namespace

class WindowGeometryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("2"));
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(700, 500));
    }

    void main_window_and_dialogs_fit_the_screen() {
        WorkDir dir;
        dir.write("1.1.1.1|1|u||s|r|G\r\n");
        DialogRecorder boxes;
        Window w;
        const QSize area = w.root->screen()->availableGeometry().size();
        QCOMPARE(w.root->minimumSize(), QSize(950, 600).boundedTo(area));
        check_fits(w.root.get());

        w->table().select(w->table().rows());
        w->modify_server();
        QWidget* editor = open_window("modify_window");
        QVERIFY(editor);
        check_fits(editor);
        editor->close();

        w->add_to_group();
        QWidget* chooser = open_window("chooser");
        QVERIFY(chooser);
        check_fits(chooser);
        chooser->close();
        QVERIFY(boxes.asked.isEmpty());
    }
};

QTEST_MAIN(WindowGeometryTest)
#include "test_window_geometry.moc"

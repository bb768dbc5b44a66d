#include "widgets/center_window.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <exception>

namespace {

// A scroll area whose size hint is its content's whole, where the
// standard one stops at a few dozen lines.
class WholeScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return widget()->sizeHint() + QSize(frame + verticalScrollBar()->sizeHint().width() / 4, frame);
    }
};

}  // namespace

void scroll_when_too_large(QWidget* window, QWidget* content) {
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    content->ensurePolished();
    if (QLayout* inner = content->layout()) inner->activate();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    // Room for the window's frame and title bar beside the contents.
    constexpr int kFrame = 64;
    if (!screen || content->sizeHint().height() + kFrame <= screen->availableGeometry().height()) {
        layout->addWidget(content);
        return;
    }
    auto* area = new WholeScrollArea(window);
    area->setObjectName(QStringLiteral("dialog_scroller"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(content);
    layout->addWidget(area);
}

namespace centering {

QString geometry_text(const QWidget* window) {
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized)) return {};
    const QRect g = window->geometry();
    return QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
}

std::optional<QSize> parse_geometry_size(const QString& text) {
    const QStringList pieces = text.section(u'+', 0, 0).split(u'x');
    if (pieces.size() < 2) return std::nullopt;
    bool ok_w = false, ok_h = false;
    const int w = pieces[0].toInt(&ok_w);
    const int h = pieces[1].toInt(&ok_h);
    if (!ok_w || !ok_h) return std::nullopt;
    return QSize(w, h);
}

int centred_offset(int screen_extent, int window_extent) {
    const int diff = screen_extent - window_extent;
    return diff >= 0 ? diff / 2 : -((-diff + 1) / 2);
}

}  // namespace centering

void center_window(QWidget* window, std::optional<int> width, std::optional<int> height) {
    try {
        if (!window) return;
        // Styles and pending layout settle here, without the event loop: a
        // step a worker posted must not run in the middle of a command.
        window->ensurePolished();
        if (QLayout* layout = window->layout()) layout->activate();
        QSize size;
        if (width && height) {
            size = QSize(*width, *height);
        } else if (auto read = centering::parse_geometry_size(centering::geometry_text(window))) {
            size = *read;
        } else {
            size = window->sizeHint();
        }
        QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (!screen || !size.isValid()) return;
        // Within the part of the screen that windows may use, never larger
        // than it: the title bar stays on the screen at any scale.
        const QRect area = screen->availableGeometry();
        size = size.boundedTo(area.size());
        window->resize(size);
        window->move(area.x() + std::max(0, centering::centred_offset(area.width(), size.width())),
                     area.y() + std::max(0, centering::centred_offset(area.height(), size.height())));
    } catch (const std::exception&) {
        // Centring is a nicety; the window stays where it was.
    }
}

void fit_to_screen(QWidget* window, QSize wanted, QSize minimum) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSize area = screen ? screen->availableGeometry().size() : wanted;
    window->setMinimumSize(minimum.boundedTo(area));
    window->resize(wanted.boundedTo(area));
}

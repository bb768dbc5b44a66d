#include "widgets/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>

namespace dialogs {

namespace {

Handler& handler() {
    static Handler h;
    return h;
}

QString title_of(Kind kind) {
    switch (kind) {
    case Kind::Error: return QStringLiteral("错误");
    case Kind::Warning: return QStringLiteral("警告");
    case Kind::Information: return QStringLiteral("成功");
    case Kind::Question: return QStringLiteral("确认");
    case Kind::Prompt: break;
    }
    return {};
}

Answer show_box(QWidget* parent, Kind kind, const QString& text) {
    const QString title = title_of(kind);
    if (handler()) return handler()(Request{kind, title, text});
    switch (kind) {
    case Kind::Error: QMessageBox::critical(parent, title, text); break;
    case Kind::Warning: QMessageBox::warning(parent, title, text); break;
    case Kind::Information: QMessageBox::information(parent, title, text); break;
    case Kind::Question: {
        // Every question here guards a deletion or a burst of work: Return
        // and Escape both answer 否.
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        return Answer{box.exec() == QMessageBox::Yes, {}};
    }
    case Kind::Prompt: break;
    }
    return {};
}

}  // namespace

void set_handler(Handler h) { handler() = std::move(h); }

void error(QWidget* parent, const QString& text) { show_box(parent, Kind::Error, text); }
void warning(QWidget* parent, const QString& text) { show_box(parent, Kind::Warning, text); }
void information(QWidget* parent, const QString& text) { show_box(parent, Kind::Information, text); }
bool question(QWidget* parent, const QString& text) { return show_box(parent, Kind::Question, text).accepted; }

std::optional<QString> prompt(QWidget* parent, const QString& title, const QString& label) {
    if (handler()) {
        Answer a = handler()(Request{Kind::Prompt, title, label});
        if (!a.accepted) return std::nullopt;
        return a.text;
    }
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

}  // namespace dialogs

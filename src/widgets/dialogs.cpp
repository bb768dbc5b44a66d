#include "widgets/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace dialogs {

namespace {

Handler& handler() {
    static Handler h;
    return h;
}

QString title_of(Kind kind) {
    switch (kind) {
    case Kind::Error: return QCoreApplication::translate("Dialogs", "错误");
    case Kind::Warning: return QCoreApplication::translate("Dialogs", "警告");
    case Kind::Information: return QCoreApplication::translate("Dialogs", "成功");
    case Kind::Question: return QCoreApplication::translate("Dialogs", "确认");
    default: break;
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
    default: break;
    }
    return {};
}

}  // namespace

void set_handler(Handler h) { handler() = std::move(h); }

void error(QWidget* parent, const QString& text) { show_box(parent, Kind::Error, text); }
void warning(QWidget* parent, const QString& text) { show_box(parent, Kind::Warning, text); }
void information(QWidget* parent, const QString& text) { show_box(parent, Kind::Information, text); }
bool question(QWidget* parent, const QString& text) { return show_box(parent, Kind::Question, text).accepted; }

std::optional<int> choose(QWidget* parent, const QString& text, const QStringList& answers) {
    if (handler()) {
        const Answer a = handler()(Request{Kind::Choice, title_of(Kind::Question), text + u'\n' + answers.join(u'\n')});
        if (!a.accepted) return std::nullopt;
        return a.text.toInt();
    }
    QMessageBox box(QMessageBox::Question, title_of(Kind::Question), text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (const QString& answer : answers) buttons << box.addButton(answer, QMessageBox::AcceptRole);
    QAbstractButton* cancel = box.addButton(QMessageBox::Cancel);
    if (!buttons.isEmpty()) box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box.setEscapeButton(cancel);
    box.exec();
    const int at = static_cast<int>(buttons.indexOf(box.clickedButton()));
    return at < 0 ? std::nullopt : std::optional<int>(at);
}

namespace {

std::optional<QString> ask_text(QWidget* parent, Kind kind, const QString& title, const QString& label,
                                QLineEdit::EchoMode echo) {
    if (handler()) {
        Answer a = handler()(Request{kind, title, label});
        if (!a.accepted) return std::nullopt;
        return a.text;
    }
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, label, echo, QString(), &ok);
    if (!ok) return std::nullopt;
    return text;
}

}  // namespace

std::optional<QString> prompt(QWidget* parent, const QString& title, const QString& label) {
    return ask_text(parent, Kind::Prompt, title, label, QLineEdit::Normal);
}

std::optional<QString> password(QWidget* parent, const QString& title, const QString& label) {
    return ask_text(parent, Kind::Password, title, label, QLineEdit::Password);
}

QStringList open_files(QWidget* parent, const QString& title, const QString& filter) {
    if (handler()) {
        const Answer a = handler()(Request{Kind::OpenFiles, title, filter});
        return a.accepted ? a.text.split(u'\n', Qt::SkipEmptyParts) : QStringList();
    }
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& suggested,
                                 const QString& filter) {
    if (handler()) {
        const Answer a = handler()(Request{Kind::SaveFile, title, filter});
        if (!a.accepted || a.text.isEmpty()) return std::nullopt;
        return a.text;
    }
    const QString path = QFileDialog::getSaveFileName(parent, title, suggested, filter);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::optional<QString> folder(QWidget* parent, const QString& title) {
    if (handler()) {
        const Answer a = handler()(Request{Kind::Folder, title, {}});
        if (!a.accepted || a.text.isEmpty()) return std::nullopt;
        return a.text;
    }
    const QString path = QFileDialog::getExistingDirectory(parent, title);
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace dialogs

#pragma once
// The one place that shows message boxes and text prompts. Tests install a
// handler that answers them and records what was asked, without a modal loop.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace dialogs {

enum class Kind { Error, Warning, Information, Question, Prompt };

struct Request {
    Kind kind;
    QString title;
    QString text;
};

// accepted: "yes" for a question, OK for a prompt; text: the prompt's answer.
struct Answer {
    bool accepted = true;
    QString text;
};

using Handler = std::function<Answer(const Request&)>;

// Replaces the real boxes; an empty handler brings them back.
void set_handler(Handler handler);

void error(QWidget* parent, const QString& text);
void warning(QWidget* parent, const QString& text);
void information(QWidget* parent, const QString& text);
// True when answered "yes"; "no" and closing give false.
bool question(QWidget* parent, const QString& text);
// The answer, or nothing when the prompt was cancelled.
std::optional<QString> prompt(QWidget* parent, const QString& title, const QString& label);

}  // namespace dialogs

#pragma once
// Why a command stops before it changes anything: the box to show and its
// text. A rule gives nothing when the command may go on.
#include <QString>
#include <optional>

namespace commands {

struct Refusal {
    enum class Kind { Error, Warning };
    Kind kind;
    QString text;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

using Verdict = std::optional<Refusal>;

inline Refusal error(const QString& text) { return {Refusal::Kind::Error, text}; }
inline Refusal warning(const QString& text) { return {Refusal::Kind::Warning, text}; }

// A command on selected rows: a warning when none is selected, and, for a
// command that takes exactly one, when several are.
Verdict check_selection(qsizetype selected, const QString& none_text, const QString& many_text = {});

}  // namespace commands

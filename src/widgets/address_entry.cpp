#include "widgets/address_entry.h"

#include <QLineEdit>
#include <QPointer>
#include <memory>
#include <optional>

#include "core/inventory/address.h"

void link_port_to_address(QLineEdit* address, QLineEdit* port) {
    // What the port field held before the address filled it.
    auto before = std::make_shared<std::optional<QString>>();
    QPointer<QLineEdit> port_field = port;
    QObject::connect(address, &QLineEdit::textEdited, port, [before, port_field](const QString& text) {
        if (!port_field) return;
        const std::optional<address::Parsed> parsed = address::parse(text);
        if (parsed && !parsed->port.isEmpty()) {
            if (!*before) *before = port_field->text();
            port_field->setText(parsed->port);
        } else if (*before) {
            port_field->setText(**before);
            before->reset();
        }
    });
    // A port typed by hand is the user's own: the address no longer gives it back.
    QObject::connect(port, &QLineEdit::textEdited, port, [before] { before->reset(); });
}

#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace window_icon {

// The program's icon: Base64 text of an ICO file holding one 256x256 PNG.
const char* icon_base64();

// Decodes an ICO that holds one PNG image. On failure returns nothing and
// puts the reason into *error.
std::optional<QImage> decode_ico(const QByteArray& ico, QString* error);

// Decodes the Base64 text and the ICO; the reason on failure.
std::optional<QImage> decode_base64_icon(const char* base64, QString* error);

}  // namespace window_icon

// Writes the program's own window icon as PNG files of the given sizes, for
// the desktop's icon theme: export_icons OUTDIR SIZE...
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "widgets/window_icon.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: export_icons OUTDIR SIZE...\n");
        return 2;
    }
    QString error;
    const std::optional<QImage> icon = window_icon::decode_base64_icon(window_icon::icon_base64(), &error);
    if (!icon) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString dir = QStringLiteral("%1x%1/apps").arg(size);
        if (size <= 0 || !out.mkpath(dir)) return 1;
        const QImage scaled = icon->scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!scaled.save(out.filePath(dir + QStringLiteral("/" APP_ID ".png")), "PNG")) return 1;
    }
    return 0;
}

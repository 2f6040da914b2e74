// Writes the program's icon as PNG files for the desktop: icon_render <folder> <size>...
// Each size lands in <folder>/<size>x<size>/apps/ru.korvella.Korvella.png (the hicolor layout).
#include "app/splash_screen.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: icon_render <folder> <size>...\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (size <= 0 || !QDir().mkpath(folder)
            || !render_application_icon(size).save(folder + QStringLiteral("/ru.korvella.Korvella.png"))) {
            std::fprintf(stderr, "icon_render: cannot write the %s px icon into %s\n", argv[i], qPrintable(folder));
            return 1;
        }
    }
    return 0;
}

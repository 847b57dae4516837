// pv_render_icon SVG SIZE PNG: the application icon at SIZE x SIZE pixels, for the hicolor
// theme's fixed sizes (drawn from the one scalable picture at build time).
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: pv_render_icon SVG SIZE PNG\n");
        return 2;
    }
    const int size = args[2].toInt();
    QImageReader reader(args[1]);
    reader.setScaledSize(QSize(size, size));
    QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "pv_render_icon: %s\n", qPrintable(reader.errorString()));
        return 1;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (!image.save(args[3], "PNG")) {
        std::fprintf(stderr, "pv_render_icon: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}

// Writes the program icon as PNG files of the hicolor theme's sizes:
//   vq-make-icons OUTDIR  ->  OUTDIR/<N>x<N>/apps/com.krm.Velonquist.png
// The icon is the logo the program draws for its windows, so the desktop shows the
// same picture as the title bars.

#include "mainframe/PasswordDlg.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: vq-make-icons OUTDIR\n");
        return 2;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "vq-make-icons: cannot create %s\n", qPrintable(dir));
            return 1;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawProgramLogo(p, QRectF(0, 0, size, size));
        p.end();
        const QString file = dir + QStringLiteral("/com.krm.Velonquist.png");
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "vq-make-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "mainframe/MainAP.h"
#include "mainframe/ScreenShot.h"
#include "mainframe/StartupOptions.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QStringList rawArgs;
    for (int i = 1; i < argc; ++i)
        rawArgs << QString::fromLocal8Bit(argv[i]);
    const StartupOptions options = StartupOptions::parse(rawArgs);
    if (options.help) {
        std::fputs(qPrintable(StartupOptions::usage()), stdout);
        return 0;
    }
    if (!options.errors.isEmpty()) {
        for (const QString& e : options.errors)
            std::fprintf(stderr, "velonquist: %s\n", qPrintable(e));
        std::fputs(qPrintable(StartupOptions::usage()), stderr);
        return 2;
    }
    // Without a display (a server, CI) the program still runs, drawing off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velonquist"));
    QApplication::setOrganizationName(QStringLiteral("KRM"));

    const QString settingsDir =
        !options.settingsDir.isEmpty() ? options.settingsDir : qEnvironmentVariable("VELONQUIST_SETTINGS_DIR");
    if (!settingsDir.isEmpty())
        C_REGISTER::setStoreDir(settingsDir);
    C_REGISTER::setErrorReporter([](const QString& text) {
        QMessageBox::critical(nullptr, QStringLiteral("Velonquist"), text, QMessageBox::Ok);
    });

    CodePage::init(options.chinaMode ? QStringList{} : QStringList{QStringLiteral("TAIWAN")}, QLocale::system());
    const ProgramFont pf = CodePage::programFont();
    QFont font;
    font.setFamilies(pf.families);
    font.setPointSize(pf.pointSize);
    font.setFixedPitch(pf.fixedPitch);
    QApplication::setFont(font);

    TFormMainAP mainWindow;
    mainWindow.show();

    if (!options.screenshotFile.isEmpty()) {
        QTimer::singleShot(options.screenshotAfterMs, &mainWindow, [&]() {
            QString error;
            if (!saveWindowScreenshot(&mainWindow, options.screenshotFile, &error)) {
                std::fprintf(stderr, "velonquist: cannot write %s: %s\n", qPrintable(options.screenshotFile),
                             qPrintable(error));
                QApplication::exit(1);
                return;
            }
            QApplication::exit(0);
        });
    }
    return app.exec();
}

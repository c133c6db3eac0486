#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "link/LinkProtocol.h"
#include "mainframe/FrameSettings.h"
#include "mainframe/MainAP.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PasswordKeyring.h"
#include "mainframe/ScreenShot.h"
#include "mainframe/SessionLink.h"
#include "mainframe/SingleInstance.h"
#include "mainframe/StartupOptions.h"
#include "funcwin/ui/ClientAP.h"
#include "auxwin/ui/WebPane.h"
#include "market/MarketStore.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Sanitizer builds: the web engine's own code deletes some objects through a base of
// another size, which is Chromium's business, not this program's.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
#endif

namespace {

// The alert beep sounds as the desktop's own beep.
class DesktopBeep final : public AlertSound {
public:
    void beep(BeepKind) override { QApplication::beep(); }
};

}  // namespace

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

    // The web pages' engine shares its graphics context and, for root, runs without
    // its sandbox; both must be settled before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebPane::prepareEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velonquist"));
    QApplication::setOrganizationName(QStringLiteral("KRM"));
    QApplication::setWindowIcon(programIcon());

    const QString settingsDir =
        !options.settingsDir.isEmpty() ? options.settingsDir : qEnvironmentVariable("VELONQUIST_SETTINGS_DIR");

    // One running copy: a second start brings the first to the front and leaves.
    SingleInstance instance(SingleInstance::nameFor(settingsDir));
    if (!instance.acquire()) {
        std::fputs("velonquist: already running; bringing it to the front\n", stderr);
        QObject::connect(&instance, &SingleInstance::delivered, &app, [](bool) { QApplication::exit(0); });
        instance.notifyPrimary();
        return app.exec();
    }

    if (!settingsDir.isEmpty())
        C_REGISTER::setStoreDir(settingsDir);
    // A settings key that cannot be opened: a box that does not wait for its answer, or
    // only a line on stderr when nobody is there to press OK.
    const bool unattended = options.autoLogin() || !options.screenshotFile.isEmpty();
    C_REGISTER::setErrorReporter([unattended](const QString& text) {
        std::fprintf(stderr, "velonquist: %s\n", qPrintable(text));
        static bool shown = false;  // every later key fails the same way: one box is enough
        if (unattended || shown)
            return;
        shown = true;
        auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Velonquist"), text, QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    });

    CodePage::init(options.chinaMode ? QStringList{} : QStringList{QStringLiteral("TAIWAN")}, QLocale::system());
    const ProgramFont pf = CodePage::programFont();
    QFont font;
    font.setFamilies(pf.families);
    font.setPointSize(pf.pointSize);
    font.setFixedPitch(pf.fixedPitch);
    QApplication::setFont(font);
    // Hints: pale yellow.
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, QColor(255, 255, 128));
    hints.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(hints);

    MarketStore::instance().setChinaMode(CodePage::isChinaMode());
    const QString workDir = ensureVersionAndWorkDir(CodePage::isChinaMode(), QByteArray(proto::kClientVersion));
    DesktopKeyring keyring;
    SessionFrameLink link(MarketStore::instance(), workDir);
    DesktopBeep desktopBeep;
    link.installAlertBeep(&desktopBeep);

    TFormMainAP::Options frameOptions;
    frameOptions.serverAddress = options.serverAddress;
    frameOptions.animationSeconds = options.animationSeconds;
    frameOptions.autoLogin = options.autoLogin();
    frameOptions.loginName = options.loginName;
    frameOptions.autoOffline = options.offline;
    if (!options.loginName.isEmpty()) {
        frameOptions.loginPassword = qEnvironmentVariable(StartupOptions::kPasswordVariable);
        if (frameOptions.loginPassword.isEmpty())
            std::fprintf(stderr, "velonquist: %s is not set; logging in with an empty password\n",
                         StartupOptions::kPasswordVariable);
    }

    TFormMainAP mainWindow(&link, &keyring, frameOptions);
    QObject::connect(&instance, &SingleInstance::activationRequested, &mainWindow, [&mainWindow] {
        if (mainWindow.isMinimized())
            mainWindow.showNormal();
        mainWindow.raise();
        mainWindow.activateWindow();
    });
    mainWindow.showAndStart();

    // --key and --menu act half-way to the screenshot, or after --after ms without one.
    const bool shooting = !options.screenshotFile.isEmpty();
    const int actAfterMs = shooting ? options.screenshotAfterMs / 2 : options.screenshotAfterMs;
    if (!options.keyName.isEmpty()) {
        QTimer::singleShot(actAfterMs, &mainWindow, [&]() {
            const QKeySequence key = QKeySequence::fromString(options.keyName);
            TFormClient* w = mainWindow.foremostWindow();
            if (key.isEmpty() || !w) {
                std::fprintf(stderr, "velonquist: cannot press %s\n", qPrintable(options.keyName));
                return;
            }
            QKeyEvent press(QEvent::KeyPress, key[0].key(), key[0].keyboardModifiers());
            QCoreApplication::sendEvent(w, &press);
        });
    }
    if (!options.menuAction.isEmpty()) {
        // Several actions may be named, separated by commas.
        QTimer::singleShot(actAfterMs, &mainWindow, [&]() {
            for (const QString& name : options.menuAction.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (QAction* action = mainWindow.findChild<QAction*>(name.trimmed()))
                    action->trigger();
                else
                    std::fprintf(stderr, "velonquist: no menu action %s\n", qPrintable(name));
            }
        });
    }
    if (shooting) {
        QTimer::singleShot(options.screenshotAfterMs, &mainWindow, [&]() {
            QString error;
            if (!options.menuAction.isEmpty()) {
                const QFileInfo shot(options.screenshotFile);
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w == &mainWindow || !w->isVisible() || w->objectName().isEmpty())
                        continue;
                    const QString file = shot.dir().filePath(shot.completeBaseName() + QLatin1Char('-') + w->objectName()
                                                             + QStringLiteral(".png"));
                    if (!saveWindowScreenshot(w, file, &error))
                        std::fprintf(stderr, "velonquist: cannot write %s: %s\n", qPrintable(file), qPrintable(error));
                }
            }
            if (!saveWindowScreenshot(&mainWindow, options.screenshotFile, &error)) {
                std::fprintf(stderr, "velonquist: cannot write %s: %s\n", qPrintable(options.screenshotFile),
                             qPrintable(error));
                QApplication::exit(1);
                return;
            }
            mainWindow.close();
            QApplication::exit(0);
        });
    }
    return app.exec();
}

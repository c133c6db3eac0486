#include "FrameStats.h"
#include "ScreenshotScript.h"
#include "TerminationSignals.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"
#include "link/LinkProtocol.h"
#include "mainframe/FrameSettings.h"
#include "mainframe/MainAP.h"
#include "mainframe/PasswordDlg.h"
#include "mainframe/PasswordKeyring.h"
#include "mainframe/SessionLink.h"
#include "mainframe/SingleInstance.h"
#include "mainframe/StartupOptions.h"
#include "funcwin/ui/ClientAP.h"
#include "auxwin/ui/WebPane.h"
#include "charts/ChartFileWriter.h"
#include "market/MarketStore.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QToolTip>

#include <cstdio>
#include <cstdlib>
#include <memory>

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
    TimedApplication app(argc, argv);
    // VQ_FRAME_STATS: how the main thread keeps up, written when the program ends.
    const std::unique_ptr<FrameStats> frameStats(FrameStats::fromEnvironment());
    if (frameStats) {
        app.setFrameStats(frameStats.get());
        frameStats->start();
    }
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
    const bool unattended = options.autoLogin() || options.scripted();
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

    // The windows hand their last files to the background writer as they close (after
    // the main window below); those writes land while the application still exists.
    struct DrainFileWriter {
        ~DrainFileWriter() { ChartFileWriter::instance().drain(); }
    } drainFileWriter;
    TFormMainAP mainWindow(&link, &keyring, frameOptions);
    QObject::connect(&instance, &SingleInstance::activationRequested, &mainWindow, [&mainWindow] {
        if (mainWindow.isMinimized())
            mainWindow.showNormal();
        mainWindow.raise();
        mainWindow.activateWindow();
    });
    mainWindow.showAndStart();

    // Headless runs: the steps, the pictures, then the exit.
    ScreenshotScript script(mainWindow, options);
    if (options.scripted())
        script.start();
    // A signal closes the main window the way the user does: the function windows save
    // their settings and files on the way out, which destroying them would skip. The
    // frame statistics end before that: closing down is no part of the measured stretch.
    terminationsignals::install([&mainWindow, &frameStats] {
        if (frameStats)
            frameStats->stop();
        mainWindow.close();
    });
    const int rc = app.exec();
    if (frameStats) {
        app.setFrameStats(nullptr);
        frameStats->writeReport();
    }
    return rc;
}

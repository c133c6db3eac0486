/*
 * Turns the program's arguments into StartupOptions in one pass. Options with values consume the
 * next argument, and script options become ScriptStep entries in the order given. Each problem is
 * added to errors, and parsing goes on. The helpers tell whether a run is scripted and whether it
 * ends after its steps; usage gives the help text.
 */
#include "mainframe/StartupOptions.h"

#include <algorithm>
#include <map>

namespace {

// The limit for one --wait step, in milliseconds.
constexpr int kMaxWaitMs = 600000;

}  // namespace

bool StartupOptions::scripted() const {
    // The run counts as scripted when there is a screenshot file or any step at all, even a lone
    // --wait.
    return !screenshotFile.isEmpty() || !steps.isEmpty();
}

bool StartupOptions::endsAfterSteps() const {
    // The program ends after the script only when a picture is due: --screenshot, or at least one
    // --shot step. Menus, keys and clicks alone leave it running.
    return !screenshotFile.isEmpty() || hasStep(ScriptStep::Shot);
}

bool StartupOptions::hasStep(ScriptStep::Kind kind) const {
    return std::any_of(steps.begin(), steps.end(), [kind](const ScriptStep& s) { return s.kind == kind; });
}

StartupOptions StartupOptions::parse(const QStringList& arguments) {
    // Each of these options adds a step named by its value; --menu may add several.
    static const std::map<QString, ScriptStep::Kind> namedSteps = {
        {QStringLiteral("--key"), ScriptStep::Key},
        {QStringLiteral("--menu"), ScriptStep::Menu},
        {QStringLiteral("--click"), ScriptStep::Click},
        {QStringLiteral("--until"), ScriptStep::Until},
        {QStringLiteral("--screenshot-window"), ScriptStep::Window},
        {QStringLiteral("--shot"), ScriptStep::Shot},
    };
    StartupOptions o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // At the end of the list, takeValue records an error and returns an empty string. Callers
        // compare the error count so that the same option is not reported twice.
        auto takeValue = [&](const QString& option) -> QString {
            if (i + 1 >= arguments.size()) {
                o.errors << QStringLiteral("%1 needs a value").arg(option);
                return {};
            }
            // The pre-increment makes the loop skip the value, so a value starting with '-' is
            // never read as an option.
            return arguments[++i];
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--screenshot")) {
            o.screenshotFile = takeValue(a);
        } else if (a == QLatin1String("--after")) {
            bool ok = false;
            const int ms = takeValue(a).toInt(&ok);
            // "--after 1500" sets 1500 ms; "--after -5" or "--after x" adds an error and keeps the
            // default.
            if (ok && ms >= 0)
                o.screenshotAfterMs = ms;
            else
                o.errors << QStringLiteral("--after needs a number of milliseconds");
        } else if (a == QLatin1String("--screenshot-width")) {
            bool ok = false;
            const int w = takeValue(a).toInt(&ok);
            // Accepted widths run from 16 to kMaxScreenshotWidth; 15 is an error.
            if (ok && w >= 16 && w <= kMaxScreenshotWidth)
                o.screenshotWidth = w;
            else
                o.errors << QStringLiteral("--screenshot-width needs a number of pixels from 16 to %1")
                                .arg(kMaxScreenshotWidth);
        } else if (const auto named = namedSteps.find(a); named != namedSteps.end()) {
            const qsizetype before = o.errors.size();
            const QString value = takeValue(a);
            // An empty value is an error only if takeValue has not already reported it missing.
            if (value.isEmpty() && o.errors.size() == before)
                o.errors << QStringLiteral("%1 needs a name").arg(a);
            else if (named->second == ScriptStep::Menu) {
                // Several actions may be named at once, separated by commas.
                for (const QString& name : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    o.steps.append({ScriptStep::Menu, name.trimmed(), 0});
            } else if (!value.isEmpty())
                o.steps.append({named->second, value, 0});
        } else if (a == QLatin1String("--wait")) {
            bool ok = false;
            const int ms = takeValue(a).toInt(&ok);
            // A wait step carries its time in the number field and has no name; values from 0 to
            // 600000 are accepted.
            if (ok && ms >= 0 && ms <= kMaxWaitMs)
                o.steps.append({ScriptStep::Wait, {}, ms});
            else
                o.errors << QStringLiteral("--wait needs a number of milliseconds up to %1").arg(kMaxWaitMs);
        } else if (a == QLatin1String("--login")) {
            const qsizetype before = o.errors.size();
            o.loginName = takeValue(a);
            // An explicitly empty name is its own error; a missing one was already reported by
            // takeValue.
            if (o.loginName.isEmpty() && o.errors.size() == before)
                o.errors << QStringLiteral("--login needs an account name");
        } else if (a == QLatin1String("--offline")) {
            o.offline = true;
        } else if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password="))) {
            // A password on the command line can be read by every user of the machine.
            o.errors << QStringLiteral("passwords are not taken from the command line; set %1")
                            .arg(QLatin1String(kPasswordVariable));
        } else if (a == QLatin1String("--settings")) {
            // The value is taken as given, with no check that the folder exists.
            o.settingsDir = takeValue(a);
        } else if (a.compare(QLatin1String("CHINA"), Qt::CaseInsensitive) == 0) {
            // CHINA and TAIWAN are bare words matched in any case; the last one given wins.
            o.chinaMode = true;
        } else if (a.compare(QLatin1String("TAIWAN"), Qt::CaseInsensitive) == 0) {
            o.chinaMode = false;
        } else if (a.startsWith(QLatin1String("IP:"), Qt::CaseInsensitive)) {
            // Everything after "IP:" is kept, trimmed, e.g. "ip: host:7000" gives "host:7000"; it
            // is not checked here.
            o.serverAddress = a.mid(3).trimmed();
        } else if (a.startsWith(QLatin1String("QD="), Qt::CaseInsensitive)) {
            bool ok = false;
            const int s = a.mid(3).toInt(&ok);
            // QD=3 sets three seconds; QD=0, QD=-1 and QD=x are errors.
            if (ok && s > 0)
                o.animationSeconds = s;
            else
                o.errors << QStringLiteral("QD= needs a positive number of seconds");
        } else if (a.startsWith(QLatin1Char('-'))) {
            // An unknown dash option is an error, which also catches a misspelled option such as
            // --screnshot.
            o.errors << QStringLiteral("unknown option %1").arg(a);
        }
        // Other words are ignored, as they always were.
    }
    // Parsing never exits; the caller decides what to do with help and errors.
    return o;
}

QString StartupOptions::usage() {
    // One fixed string, not built from the option table above, so a new option needs its own line
    // here.
    return QStringLiteral(
        "usage: velonquist [CHINA|TAIWAN] [IP:host[:port]] [QD=seconds] [options]\n"
        "  CHINA              China market mode, GB texts (the default)\n"
        "  TAIWAN             Taiwan market mode, Big5 texts\n"
        "  IP:host[:port]     connect to this server instead of the server rotation\n"
        "  QD=seconds         animation interval: pause of each rolling text line (default 5)\n"
        "  --settings DIR     keep the settings store in DIR instead of the system locations\n"
        "  --login NAME       fill in the login dialog with NAME and confirm it once; the\n"
        "                     password comes from the environment variable VELONQUIST_PASSWORD\n"
        "  --offline          choose offline viewing in the login dialog and confirm it once\n"
        "  --screenshot FILE  write a PNG of the main window, then exit\n"
        "  --after MS         delay before the screenshot (default 1000); the steps below run\n"
        "                     in the order given from half-way, the screenshot follows the last;\n"
        "                     without --screenshot or --shot they run from MS on and the program\n"
        "                     goes on\n"
        "  --screenshot-width N  scale pictures wider than N pixels down to N\n"
        "  --menu NAME        trigger the main-menu action NAME (e.g. ActionFutures; several\n"
        "                     separated by commas); with\n"
        "                     --screenshot every other window then shown is written too, as\n"
        "                     FILE with -<window name> before its extension\n"
        "  --key NAME         press the key NAME (e.g. F10) in the foremost function window\n"
        "                     (in the chosen widget when one is chosen: a window's focused part)\n"
        "  --click NAME       click the visible button (or trigger the command of a visible\n"
        "                     window) whose object name is NAME\n"
        "  --wait MS          pause MS milliseconds before the next step\n"
        "  --until NAME       wait (at most 60 s) until a widget NAME is visible\n"
        "  --screenshot-window NAME  later pictures show the visible widget NAME (a window\n"
        "                     with its title bar, a part of one without; main: the frame;\n"
        "                     modal: the modal dialog or message box in front)\n"
        "  --shot FILE        write a PNG of the chosen window now and go on\n"
        "  --help             this text\n");
}

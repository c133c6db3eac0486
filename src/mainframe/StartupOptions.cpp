#include "mainframe/StartupOptions.h"

StartupOptions StartupOptions::parse(const QStringList& arguments) {
    StartupOptions o;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        auto takeValue = [&](const QString& option) -> QString {
            if (i + 1 >= arguments.size()) {
                o.errors << QStringLiteral("%1 needs a value").arg(option);
                return {};
            }
            return arguments[++i];
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--screenshot")) {
            o.screenshotFile = takeValue(a);
        } else if (a == QLatin1String("--after")) {
            bool ok = false;
            const int ms = takeValue(a).toInt(&ok);
            if (ok && ms >= 0)
                o.screenshotAfterMs = ms;
            else
                o.errors << QStringLiteral("--after needs a number of milliseconds");
        } else if (a == QLatin1String("--menu")) {
            o.menuAction = takeValue(a);
        } else if (a == QLatin1String("--key")) {
            o.keyName = takeValue(a);
        } else if (a == QLatin1String("--login")) {
            const qsizetype before = o.errors.size();
            o.loginName = takeValue(a);
            if (o.loginName.isEmpty() && o.errors.size() == before)
                o.errors << QStringLiteral("--login needs an account name");
        } else if (a == QLatin1String("--offline")) {
            o.offline = true;
        } else if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password="))) {
            // A password on the command line can be read by every user of the machine.
            o.errors << QStringLiteral("passwords are not taken from the command line; set %1")
                            .arg(QLatin1String(kPasswordVariable));
        } else if (a == QLatin1String("--settings")) {
            o.settingsDir = takeValue(a);
        } else if (a.compare(QLatin1String("CHINA"), Qt::CaseInsensitive) == 0) {
            o.chinaMode = true;
        } else if (a.compare(QLatin1String("TAIWAN"), Qt::CaseInsensitive) == 0) {
            o.chinaMode = false;
        } else if (a.startsWith(QLatin1String("IP:"), Qt::CaseInsensitive)) {
            o.serverAddress = a.mid(3).trimmed();
        } else if (a.startsWith(QLatin1String("QD="), Qt::CaseInsensitive)) {
            bool ok = false;
            const int s = a.mid(3).toInt(&ok);
            if (ok && s > 0)
                o.animationSeconds = s;
            else
                o.errors << QStringLiteral("QD= needs a positive number of seconds");
        } else if (a.startsWith(QLatin1Char('-'))) {
            o.errors << QStringLiteral("unknown option %1").arg(a);
        }
        // Other words are ignored, as they always were.
    }
    return o;
}

QString StartupOptions::usage() {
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
        "  --after MS         delay before the screenshot (default 1000)\n"
        "  --menu NAME        trigger the main-menu action NAME (e.g. ActionFutures; several\n"
        "                     separated by commas) half-way\n"
        "                     to the screenshot; every other window then shown is written too,\n"
        "                     as FILE with -<window name> before its extension; without\n"
        "                     --screenshot the action is triggered --after MS after start\n"
        "  --key NAME         press the key NAME (e.g. F10) in the foremost function window\n"
        "                     half-way to the screenshot (without one: --after MS after start)\n"
        "  --help             this text\n");
}

/*
 * Turns the demo server's command line into a ServerOptions by declaring every option on a
 * QCommandLineParser, parsing, and then checking each given value against its allowed range. Only
 * options that were given overwrite their field; the rest keep whatever *o already held, normally
 * the struct's defaults. The first bad value stops the work with a message built from the option's
 * last name and the text as typed. Help, parser errors and stray positional arguments also return
 * false, and the caller tells help apart from failure by *help. Two local helpers read numbers
 * within closed ranges and write their output only on success.
 */
#include "server/ServerOptions.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTime>

namespace demo {
namespace {

// Reads a whole number in [min, max]. Text that is not a number, or that does not fit an int,
// fails at toInt; a number outside the range fails here. In both cases *out is left untouched.
bool toInt(const QString& text, int min, int max, int* out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}

// Reads a double in [min, max] and, like toInt, leaves *out alone on failure.
bool toDouble(const QString& text, double min, double max, double* out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The range test is written as negated comparisons because every comparison with NaN is false.
    // A NaN value therefore fails both tests and is refused instead of slipping through.
    if (!ok || !(v >= min) || !(v <= max))
        return false;
    *out = v;
    return true;
}

}  // namespace

bool parseServerOptions(const QStringList& arguments, ServerOptions* o, QString* error, bool* help, QString* helpText)
{
    *help = false;
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Demo decision server: speaks the client's wire protocol on 127.0.0.1 and serves a\n"
        "synthetic market that is the same for the same seed and date. Prints\n"
        "\"listening on 127.0.0.1:PORT\" once it listens."));
    // A single-dash word such as "-port 80" is read as the long option "--port 80" rather than as
    // a bundle of one-letter options.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The option has two names, "h" and "help". Only value-taking options reach bad(), and each of
    // those has a single name.
    const QCommandLineOption helpOpt({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (default 18543; 0 = any free port)."), QStringLiteral("N"));
    const QCommandLineOption extraPort(QStringLiteral("extra-port"), QStringLiteral("A further port to listen on, e.g. 80 (repeatable)."), QStringLiteral("N"));
    const QCommandLineOption mode(QStringLiteral("mode"), QStringLiteral("Market: china (default; GB2312 names) or taiwan (Big5 names)."), QStringLiteral("MODE"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the synthetic market (default 1)."), QStringLiteral("N"));
    const QCommandLineOption date(QStringLiteral("date"), QStringLiteral("Session date YYYY-MM-DD (default today; a weekend takes the Friday)."), QStringLiteral("DATE"));
    const QCommandLineOption history(QStringLiteral("history-days"), QStringLiteral("Trading days of daily history (30..5000, default 600)."), QStringLiteral("N"));
    const QCommandLineOption rate(QStringLiteral("trade-rate"), QStringLiteral("Trades per trading second, whole market (default 50)."), QStringLiteral("N"));
    const QCommandLineOption busy(QStringLiteral("busy-future"),
                                  QStringLiteral("Percent of the market's trades that go to the front-month index future (0..50, default 0)."),
                                  QStringLiteral("PERCENT"));
    const QCommandLineOption stocks(QStringLiteral("stocks"),
                                    QStringLiteral("Shares and indexes in the directory (a larger market; up to 8000; default the usual market)."),
                                    QStringLiteral("N"));
    const QCommandLineOption speed(QStringLiteral("speed"), QStringLiteral("Trading seconds per real second (default 1; 60 runs a day in 4 minutes)."), QStringLiteral("F"));
    const QCommandLineOption clock(QStringLiteral("clock"), QStringLiteral("Exchange time the session starts at, HH:MM (default the open)."), QStringLiteral("HH:MM"));
    const QCommandLineOption afterHours(QStringLiteral("after-hours"), QStringLiteral("The session is over: the day is traded at start and the login says so."));
    const QCommandLineOption tick(QStringLiteral("tick-ms"), QStringLiteral("Milliseconds between market steps and update pushes (10..10000, default 500)."), QStringLiteral("MS"));
    const QCommandLineOption alerts(QStringLiteral("alert-every"), QStringLiteral("Trading seconds between market alerts (default 600; 0 = none)."), QStringLiteral("S"));
    const QCommandLineOption refuse(QStringLiteral("refuse"), QStringLiteral("Refuse the login of this user name (repeatable)."), QStringLiteral("NAME"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder for the account files (default: accounts kept in memory only)."), QStringLiteral("DIR"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Append the log to FILE instead of standard error."), QStringLiteral("FILE"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Log connections and logins only, not every command."));
    const QCommandLineOption compression(QStringLiteral("compression"), QStringLiteral("Payload codec: zlib (default), lzo or alternate."), QStringLiteral("CODEC"));
    const QCommandLineOption notice(QStringLiteral("notice"), QStringLiteral("Plain notice (type 241) sent after the directory."), QStringLiteral("TEXT"));
    const QCommandLineOption dailyForm(QStringLiteral("daily-form"),
                                       QStringLiteral("Daily bars as letters (default: lettered records with the direction line) or columns (binary bars with text fields)."),
                                       QStringLiteral("FORM"));
    const QCommandLineOption secondMinute(QStringLiteral("second-minute"),
                                          QStringLiteral("Minute period answered with the second minute page's forms 17, 19, 107 (default 20; 0 = always the forms for both pages)."),
                                          QStringLiteral("MINUTES"));
    const QCommandLineOption rollAfter(QStringLiteral("roll-after"),
                                       QStringLiteral("Real seconds after the close before the next trading day opens (default 60; -1 = never; never with --after-hours unless given)."),
                                       QStringLiteral("S"));
    const QCommandLineOption dropAfter(QStringLiteral("drop-after"), QStringLiteral("Fault: close each connection after N messages."), QStringLiteral("N"));
    const QCommandLineOption stallAfter(QStringLiteral("stall-after"), QStringLiteral("Fault: after N messages send half of the next one, then nothing."), QStringLiteral("N"));
    const QCommandLineOption garbage(QStringLiteral("garbage"), QStringLiteral("Fault: random bytes without a sync byte between frames."));
    const QCommandLineOption redirect(QStringLiteral("redirect"), QStringLiteral("Fault: answer each login with a redirect (type 255) to HOST:PORT."), QStringLiteral("HOST:PORT"));
    const QCommandLineOption slow(QStringLiteral("slow"), QStringLiteral("Fault: send at most this many bytes per second."), QStringLiteral("BYTES_PER_SEC"));
    const QCommandLineOption tunnel(QStringLiteral("http-tunnel"), QStringLiteral("HTTP POST tunnel endpoint: take packets behind POST heads and answer behind \"HTTP/1.1 200 OK\" heads."));
    const QCommandLineOption webPort(QStringLiteral("web-port"),
                                     QStringLiteral("Port of the demo web pages on 127.0.0.1 that the settings message points at (default 0: any free port; -1: no web pages)."),
                                     QStringLiteral("PORT"));
    const QCommandLineOption maxSessions(QStringLiteral("max-sessions"),
                                         QStringLiteral("Refuse connections beyond this many open sessions (default 500; 0 = no limit)."),
                                         QStringLiteral("N"));
    const QCommandLineOption commandRate(QStringLiteral("max-command-rate"),
                                         QStringLiteral("Close a session that sends more than this many commands a second over time (default 100; 0 = no limit)."),
                                         QStringLiteral("N"));
    const QCommandLineOption commandBurst(QStringLiteral("command-burst"),
                                          QStringLiteral("Commands a session may send at once before the rate applies (default 300)."),
                                          QStringLiteral("N"));
    const QCommandLineOption stallTimeout(QStringLiteral("stall-timeout"),
                                          QStringLiteral("Close a session whose packet stays unfinished this many seconds (default 30; 0 = never)."),
                                          QStringLiteral("S"));
    const QCommandLineOption noInputLimits(QStringLiteral("no-input-limits"),
                                           QStringLiteral("Keep a session open whatever malformed packets and stray bytes it sends (noise tests)."));
    // The help text lists options in the order they are added, so these five limits appear before
    // the rest.
    p.addOptions({maxSessions, commandRate, commandBurst, stallTimeout, noInputLimits});
    p.addOptions({webPort, helpOpt, port, extraPort, mode, seed, date, history, rate, busy, stocks, speed, clock, afterHours, tick, alerts, refuse, data, log,
                  quiet, compression, notice, dailyForm, secondMinute, rollAfter, dropAfter, stallAfter, garbage, redirect, slow, tunnel});
    *helpText = p.helpText();

    // Parsing fails on an unknown option or on an option that is missing its value; errorText()
    // explains which.
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return false;
    }
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return false;
    }
    // Help is checked after the positional-argument test, so "--help extra" reports an error
    // instead of showing help.
    if (p.isSet(helpOpt)) {
        *help = true;
        return false;
    }
    // Builds messages such as "bad value for --port: abc" and returns false, so each check can end
    // with a single return bad(...).
    auto bad = [&](const QCommandLineOption& opt, const QString& value) {
        *error = QStringLiteral("bad value for --%1: %2").arg(opt.names().constLast(), value);
        return false;
    };
    // Scratch int for the port checks, because the ports are stored as quint16 and cannot take
    // toInt's output directly.
    int n = 0;
    if (p.isSet(port)) {
        // 0 is allowed here and means any free port. The extra ports below must be at least 1.
        if (!toInt(p.value(port), 0, 65535, &n))
            return bad(port, p.value(port));
        o->port = quint16(n);
    }
    // Every repetition of the option is appended in the order given; duplicates are kept.
    for (const QString& v : p.values(extraPort)) {
        if (!toInt(v, 1, 65535, &n))
            return bad(extraPort, v);
        o->extraPorts.append(quint16(n));
    }
    if (p.isSet(mode)) {
        // The name is matched case-insensitively, but the error message shows the value as typed.
        const QString v = p.value(mode).toLower();
        if (v == QLatin1String("china"))
            o->mode = MarketMode::China;
        else if (v == QLatin1String("taiwan"))
            o->mode = MarketMode::Taiwan;
        else
            return bad(mode, p.value(mode));
    }
    if (p.isSet(seed)) {
        bool ok = false;
        o->seed = p.value(seed).toULongLong(&ok);
        if (!ok)
            return bad(seed, p.value(seed));
    }
    if (p.isSet(date)) {
        // Accepts only ISO form, for example "2024-03-08". Moving a weekend date to its Friday is
        // not done here.
        o->date = QDate::fromString(p.value(date), Qt::ISODate);
        if (!o->date.isValid())
            return bad(date, p.value(date));
    }
    if (p.isSet(history)) {
        if (!toInt(p.value(history), 30, 5000, &o->historyDays))
            return bad(history, p.value(history));
    }
    // The lower bound of 0.01 means the trade rate cannot be set to zero.
    if (p.isSet(rate) && !toDouble(p.value(rate), 0.01, 1000000, &o->tradesPerSecond))
        return bad(rate, p.value(rate));
    if (p.isSet(busy)) {
        if (!toDouble(p.value(busy), 0.0, 50.0, &o->busyFutureShare))
            return bad(busy, p.value(busy));
        // Stores a fraction rather than a percent; for example "25" becomes 0.25.
        o->busyFutureShare /= 100.0;
    }
    // The command line accepts 1 up to Market::kMaxDirectorySize. The value 0 (the usual market)
    // can only come from the default.
    if (p.isSet(stocks) && !toInt(p.value(stocks), 1, Market::kMaxDirectorySize, &o->directorySize))
        return bad(stocks, p.value(stocks));
    if (p.isSet(speed) && !toDouble(p.value(speed), 0.0, 100000, &o->speed))
        return bad(speed, p.value(speed));
    if (p.isSet(clock)) {
        // The "H:mm" format accepts a one- or two-digit hour and two-digit minutes. For example,
        // "9:30" gives 34200000 ms, stored as 34200 seconds.
        const QTime t = QTime::fromString(p.value(clock), QStringLiteral("H:mm"));
        if (!t.isValid())
            return bad(clock, p.value(clock));
        o->startTimeOfDay = t.msecsSinceStartOfDay() / 1000;
    }
    // Set before the roll-after check, because the default for roll-after depends on it.
    o->afterHours = p.isSet(afterHours);
    if (p.isSet(tick) && !toInt(p.value(tick), 10, 10000, &o->tickMs))
        return bad(tick, p.value(tick));
    if (p.isSet(alerts) && !toInt(p.value(alerts), 0, 1000000, &o->alertEverySeconds))
        return bad(alerts, p.value(alerts));
    o->refuse = p.values(refuse);
    // value() gives an empty string when the option is absent. That empty value is what selects
    // in-memory accounts here and standard error for the log below.
    o->dataDir = p.value(data);
    o->logFile = p.value(log);
    o->quiet = p.isSet(quiet);
    if (p.isSet(compression)) {
        const QString v = p.value(compression).toLower();
        if (v == QLatin1String("zlib"))
            o->compression = Compression::Zlib;
        else if (v == QLatin1String("lzo"))
            o->compression = Compression::Lzo;
        else if (v == QLatin1String("alternate"))
            o->compression = Compression::Alternate;
        else
            return bad(compression, p.value(compression));
    }
    o->notice = p.value(notice);
    if (p.isSet(dailyForm)) {
        const QString v = p.value(dailyForm).toLower();
        if (v == QLatin1String("letters"))
            o->dailyForm = ServerOptions::DailyForm::Letters;
        else if (v == QLatin1String("columns"))
            o->dailyForm = ServerOptions::DailyForm::Columns;
        else
            return bad(dailyForm, p.value(dailyForm));
    }
    // 0 selects the forms for both minute pages for every period; otherwise the period can be up
    // to 60 minutes.
    if (p.isSet(secondMinute) && !toInt(p.value(secondMinute), 0, 60, &o->secondMinutePeriod))
        return bad(secondMinute, p.value(secondMinute));
    // An explicit --roll-after always wins. Only when it is absent does --after-hours change the
    // default from 60 to -1 (never).
    if (p.isSet(rollAfter)) {
        if (!toInt(p.value(rollAfter), -1, 10000000, &o->rollAfterSeconds))
            return bad(rollAfter, p.value(rollAfter));
    } else if (o->afterHours) {
        o->rollAfterSeconds = -1;
    }
    // 0 is accepted for both fault counts. The default of -1 (off) can only come from leaving the
    // option out.
    if (p.isSet(dropAfter) && !toInt(p.value(dropAfter), 0, 100000000, &o->dropAfter))
        return bad(dropAfter, p.value(dropAfter));
    if (p.isSet(stallAfter) && !toInt(p.value(stallAfter), 0, 100000000, &o->stallAfter))
        return bad(stallAfter, p.value(stallAfter));
    o->garbage = p.isSet(garbage);
    if (p.isSet(redirect)) {
        // Allows host characters without a colon, then one colon and one to five digits. That
        // means exactly one colon, so section(u':', 1) below is the whole port text.
        static const QRegularExpression target(QStringLiteral("^[A-Za-z0-9._-]{1,255}:[0-9]{1,5}$"));
        const QString v = p.value(redirect);
        // The digit pattern alone would let "0" or "99999" through, so the port is also checked
        // numerically. For example, "localhost:70000" matches the pattern but is refused here.
        if (!target.match(v).hasMatch() || v.section(u':', 1).toInt() < 1 || v.section(u':', 1).toInt() > 65535)
            return bad(redirect, v);
        o->redirect = v;
    }
    if (p.isSet(slow) && !toInt(p.value(slow), 1, 1000000000, &o->slowBytesPerSecond))
        return bad(slow, p.value(slow));
    o->httpTunnel = p.isSet(tunnel);
    // -1 turns the web pages off, 0 picks any free port, and anything else is a fixed port.
    if (p.isSet(webPort) && !toInt(p.value(webPort), -1, 65535, &o->webPort))
        return bad(webPort, p.value(webPort));
    if (p.isSet(maxSessions) && !toInt(p.value(maxSessions), 0, 100000, &o->maxSessions))
        return bad(maxSessions, p.value(maxSessions));
    // The flag switches the limits off, so its field is stored inverted.
    o->inputLimits = !p.isSet(noInputLimits);
    if (p.isSet(commandRate) && !toInt(p.value(commandRate), 0, 10000000, &o->commandsPerSecond))
        return bad(commandRate, p.value(commandRate));
    // The burst must be at least 1, while a command rate of 0 means no limit.
    if (p.isSet(commandBurst) && !toInt(p.value(commandBurst), 1, 10000000, &o->commandBurst))
        return bad(commandBurst, p.value(commandBurst));
    if (p.isSet(stallTimeout) && !toInt(p.value(stallTimeout), 0, 86400, &o->stallTimeoutSeconds))
        return bad(stallTimeout, p.value(stallTimeout));
    // Reached only when every given value passed its check.
    return true;
}

}  // namespace demo

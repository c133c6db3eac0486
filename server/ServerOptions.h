#pragma once

// Command-line options of the demo server.

#include "server/Market.h"
#include "server/ServerWire.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace demo {

struct ServerOptions {
    quint16 port = 18543;            // 0: any free port
    QList<quint16> extraPorts;       // further ports answered the same way (e.g. 80)
    MarketMode mode = MarketMode::China;
    std::uint64_t seed = 1;
    QDate date;                      // session date; invalid: today
    int historyDays = 600;
    double tradesPerSecond = 50;     // market-wide trades per trading second
    double busyFutureShare = 0;      // share of the trades of the front-month index future
    int directorySize = 0;           // shares and indexes wanted (0: the usual market)
    double speed = 1.0;              // trading seconds per real second
    int startTimeOfDay = -1;         // exchange time (seconds of the day) the session starts at; -1: the open
    bool afterHours = false;         // the session is over; the login status says so
    int tickMs = 500;                // market step and update pushes
    int alertEverySeconds = 600;     // trading seconds between market alerts (0: none)
    QStringList refuse;              // refused login names
    QString dataDir;                 // account files; empty: kept in memory
    QString logFile;                 // empty: standard error
    bool quiet = false;              // no line per command
    Compression compression = Compression::Zlib;
    QString notice;                  // plain notice (241) sent after the directory
    // Daily pages get the lettered history (109 sub-kinds 10, 11, 12, 20: it alone
    // carries the direction line) or the column forms (types 2, 14, 9 and 109/1).
    enum class DailyForm { Letters, Columns };
    DailyForm dailyForm = DailyForm::Letters;
    // Minute pages asking for this period get the second page's forms (17, 19, 107);
    // other periods get the forms for both pages (16, 18, 106). 0: always both.
    int secondMinutePeriod = 20;
    int rollAfterSeconds = 60;       // real seconds after the close until the next day opens; -1 never

    // Fault modes.
    int dropAfter = -1;              // close after this many messages
    int stallAfter = -1;             // after this many messages, send half of the next and stop
    bool garbage = false;            // random bytes (never a sync byte) between frames
    QString redirect;                // "host:port": answer the login with a redirect
    int slowBytesPerSecond = 0;      // 0: as fast as the socket takes it
    bool httpTunnel = false;         // HTTP POST tunnel endpoint
    int webPort = 0;                 // the web pages' port (0: any free port; -1: no web pages)

    // Limits on misbehaving peers.
    int maxSessions = 500;           // connections beyond this many are refused (0: no limit)
    int commandsPerSecond = 100;     // a session's command rate (0: no limit) ...
    int commandBurst = 300;          // ... and how many it may send at once
    bool inputLimits = true;         // close a session after too much malformed input
    int stallTimeoutSeconds = 30;    // a packet begun and not finished for this long closes the session (0: never)
};

// Parses the arguments (the program name first, as QCoreApplication::arguments()).
// On false, *error says why; *help is set for --help (and *helpText holds the text).
bool parseServerOptions(const QStringList& arguments, ServerOptions* options, QString* error, bool* help, QString* helpText);

}  // namespace demo

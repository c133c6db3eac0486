// vqdemo-server: the demo decision server. See --help.

#include "server/DemoServer.h"
#include "server/ServerOptions.h"

#include <QCoreApplication>

#include <cstdio>

// Exit status 0 for --help (its text goes to stdout), 2 for a bad option, 1 when the server cannot
// start, and otherwise whatever the event loop returns.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vqdemo-server"));

    demo::ServerOptions options;
    QString error, helpText;
    bool help = false;
    if (!demo::parseServerOptions(QCoreApplication::arguments(), &options, &error, &help, &helpText)) {
        if (help) {
            std::fputs(qPrintable(helpText), stdout);
            return 0;
        }
        std::fprintf(stderr, "vqdemo-server: %s\n(see --help)\n", qPrintable(error));
        return 2;
    }

    demo::DemoServer server(options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "vqdemo-server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("listening on 127.0.0.1:%u\n", unsigned(server.port()));
    // Flushed before the event loop runs, so a process reading this output through a pipe sees the
    // port straight away.
    std::fflush(stdout);
    return app.exec();
}

#pragma once

// The QApplication of a widget test program: created once on first use, offscreen
// unless the environment chose a platform, named like the program so settings and
// paths match, and never destroyed (Qt's own statics go first at exit).

#include <QApplication>

#include <cstring>

inline void ensureWidgetApplication(const char* programName)
{
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[64] = {};
    std::strncpy(name, programName, sizeof name - 1);
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    Q_UNUSED(app);
    QApplication::setApplicationName(QStringLiteral("Velonquist"));
    QApplication::setOrganizationName(QStringLiteral("KRM"));
    QApplication::setQuitOnLastWindowClosed(false);
}

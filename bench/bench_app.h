#pragma once
// The application object and settings folder the benchmarks need: created once, offscreen
// unless the caller chose a platform, never destroyed (charts and fonts of the benchmarks
// may outlive any static here).

#include "foundation/Register.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace bench {

inline void ensureGuiApp(const char* programName)
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (QGuiApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    new QGuiApplication(argc, argv);
    dir = std::make_unique<QTemporaryDir>();
    C_REGISTER::setStoreDir(dir->path());
}

}  // namespace bench

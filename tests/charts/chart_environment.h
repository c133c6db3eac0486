#pragma once

// The environment of the chart tests: a GUI application for the fonts (offscreen unless
// the caller chose a platform) and a settings store in a folder of the test's own.

#include "foundation/Register.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ChartEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "chart_test";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
        C_REGISTER::setStoreDir(dir().path());
    }
    static QTemporaryDir& dir()
    {
        static QTemporaryDir d;
        return d;
    }
};

inline ::testing::Environment* const g_chartEnvironment = ::testing::AddGlobalTestEnvironment(new ChartEnvironment);

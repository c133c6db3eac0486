#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. The traditional words ("CHINA", "TAIWAN",
// "IP:<address>", "QD=<seconds>") are matched case-insensitively in any order; the
// "--" options are this program's own additions for portable use and headless checks.
struct StartupOptions {
    bool chinaMode = true;
    QString serverAddress;        // from "IP:"; empty = the normal server rotation
    int animationSeconds = 5;     // from "QD="
    QString settingsDir;          // --settings DIR: keep the settings store in DIR
    QString screenshotFile;       // --screenshot FILE: write a PNG of the main window ...
    int screenshotAfterMs = 1000; // --after MS: ... this long after start, then exit
    bool help = false;
    QStringList errors;           // options that could not be understood

    static StartupOptions parse(const QStringList& arguments);  // arguments without the program name
    static QString usage();
};

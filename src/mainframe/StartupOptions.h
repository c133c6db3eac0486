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
    QString menuAction;           // --menu NAME: trigger this main-menu action half-way to the screenshot
    QString keyName;              // --key NAME: press this key (e.g. F10) in the foremost function window then
    // --login NAME: the login dialog is filled in with NAME and the password of the
    // environment variable kPasswordVariable, and confirmed once (demos, headless runs).
    QString loginName;
    bool offline = false;         // --offline: the login dialog's offline choice, confirmed once
    bool help = false;
    QStringList errors;           // options that could not be understood

    static constexpr const char* kPasswordVariable = "VELONQUIST_PASSWORD";

    // The login dialog is confirmed without the user (--login or --offline).
    bool autoLogin() const { return !loginName.isEmpty() || offline; }

    static StartupOptions parse(const QStringList& arguments);  // arguments without the program name
    static QString usage();
};

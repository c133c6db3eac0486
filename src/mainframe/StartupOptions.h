#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One step of a headless run, carried out in command-line order (see StartupOptions).
struct ScriptStep {
    enum Kind {
        Key,     // --key NAME: press the key in the foremost function window (or the chosen window)
        Menu,    // --menu NAME: trigger the main-menu action NAME
        Click,   // --click NAME: click the visible button NAME
        Wait,    // --wait MS: pause before the next step
        Until,   // --until NAME: wait until a widget NAME is visible
        Window,  // --screenshot-window NAME: later pictures show the widget NAME ("main": the frame)
        Shot,    // --shot FILE: write a picture now and go on
    };
    Kind kind = Wait;
    QString value;  // key, action, widget or file name
    int ms = 0;     // Wait

    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

// What the command line asks for. The traditional words ("CHINA", "TAIWAN",
// "IP:<address>", "QD=<seconds>") are matched case-insensitively in any order; the
// "--" options are this program's own additions for portable use and headless checks.
struct StartupOptions {
    bool chinaMode = true;
    QString serverAddress;        // from "IP:"; empty = the normal server rotation
    int animationSeconds = 5;     // from "QD="
    QString settingsDir;          // --settings DIR: keep the settings store in DIR
    QString screenshotFile;       // --screenshot FILE: write a PNG of the main window ...
    int screenshotAfterMs = 1000; // --after MS: ... this long after start (at the earliest), then exit
    int screenshotWidth = 0;      // --screenshot-width N: pictures wider than N are scaled down to N
    // --key, --menu, --click, --wait, --until, --screenshot-window, --shot: run one after
    // another from half-way to the screenshot.
    QList<ScriptStep> steps;
    // --login NAME: the login dialog is filled in with NAME and the password of the
    // environment variable kPasswordVariable, and confirmed once (demos, headless runs).
    QString loginName;
    bool offline = false;         // --offline: the login dialog's offline choice, confirmed once
    bool help = false;
    QStringList errors;           // options that could not be understood

    static constexpr const char* kPasswordVariable = "VELONQUIST_PASSWORD";
    static constexpr int kMaxScreenshotWidth = 8192;

    // The login dialog is confirmed without the user (--login or --offline).
    bool autoLogin() const { return !loginName.isEmpty() || offline; }
    // A headless run: it writes pictures and exits by itself.
    bool scripted() const;
    // Whether the program writes its pictures and exits once the steps are done; steps
    // without a picture run and the program goes on.
    bool endsAfterSteps() const;
    // The run has a step of this kind.
    bool hasStep(ScriptStep::Kind kind) const;

    static StartupOptions parse(const QStringList& arguments);  // arguments without the program name
    static QString usage();
};

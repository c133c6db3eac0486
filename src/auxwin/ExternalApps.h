#pragma once

// The user's list of outside programs (typically a broker's order-entry program):
// title, full file name and working directory per entry, kept in the per-user
// settings (never the machine-wide store) as "ExternalApp" under "Setup" of the
// application key, a text of records "title,file,dir;" in list order. Programs start directly (never through a shell)
// and a failed start is reported.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct EXTERNAL_APP {
    QString title;      // shown in the list
    QString fileName;   // path and name of the program
    QString directory;  // working directory for the start
    bool operator==(const EXTERNAL_APP&) const = default;
};

class ExternalAppList {
public:
    // Records with fewer than three non-empty fields are skipped.
    static QList<EXTERNAL_APP> parse(const QString& stored);
    static QString format(const QList<EXTERNAL_APP>& apps);
    // A field can be stored when it is non-empty and holds no "," or ";" (the record
    // separators) and no line break.
    static bool storable(const QString& field);

    static QList<EXTERNAL_APP> load();
    static bool save(const QList<EXTERNAL_APP>& apps);

    QList<EXTERNAL_APP> apps;

    // Adds an entry; one with the same full file name (exact) is replaced in place.
    // Returns its index.
    int add(const EXTERNAL_APP& app);
    void remove(int index);
    // Moves the entry one place up (-1) or down (+1); the new index (unchanged when it
    // cannot move).
    int move(int index, int direction);
};

// Starting a program: QProcess::startDetached(program, args, workdir) by default;
// tests put a recorder in its place. The result carries the reason of a failure.
struct LaunchResult {
    bool started = false;
    QString error;
};
using ProgramStarter = std::function<LaunchResult(const QString& program, const QStringList& args, const QString& workDir)>;
ProgramStarter defaultProgramStarter();
// Checks that `program` names an existing executable file before starting it.
LaunchResult launchProgram(const ProgramStarter& starter, const QString& program, const QString& workDir);

// The desktop's own tools: the first installed program of each kind (searched in
// PATH), or "" when none is installed.
struct DesktopTools {
    QString calculator;
    QString textEditor;
    QString wordProcessor;
    static DesktopTools find();
};

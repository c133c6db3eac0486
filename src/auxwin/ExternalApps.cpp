/*
 * Converts the list of outside programs to and from one stored text, edits it in memory by index,
 * and starts programs through a replaceable starter after checking the file. load and save go
 * through C_REGISTER under the per-user Setup key, and format produces what parse reads back. add,
 * remove and move work on the public apps list and leave saving to the caller. find looks up one
 * desktop tool of each kind on the search path.
 */
#include "auxwin/ExternalApps.h"

#include "foundation/Register.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString setupKey()
{
    return QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup");
}

}  // namespace

QList<EXTERNAL_APP> ExternalAppList::parse(const QString& stored)
{
    QList<EXTERNAL_APP> out;
    // Empty records between consecutive ';' are dropped, and a record with more than three fields
    // keeps its first three, so "A,/bin/a,/bin,x;;B,,/tmp;" yields only A.
    for (const QString& record : stored.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList f = record.split(QLatin1Char(','));
        if (f.size() < 3 || f[0].isEmpty() || f[1].isEmpty() || f[2].isEmpty())
            continue;
        out.append({f[0], f[1], f[2]});
    }
    return out;
}

QString ExternalAppList::format(const QList<EXTERNAL_APP>& apps)
{
    QString out;
    // Every record ends in ';', so parse(format(list)) gives the list back as long as each field
    // passes storable.
    for (const EXTERNAL_APP& a : apps)
        out += a.title + QLatin1Char(',') + a.fileName + QLatin1Char(',') + a.directory + QLatin1Char(';');
    return out;
}

bool ExternalAppList::storable(const QString& field)
{
    if (field.isEmpty())
        return false;
    for (const QChar c : field)
        if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return false;
    return true;
}

QList<EXTERNAL_APP> ExternalAppList::load()
{
    C_REGISTER reg(setupKey(), C_REGISTER::Root::CurrentUser, true);
    return parse(reg.readText(QStringLiteral("ExternalApp")));
}

bool ExternalAppList::save(const QList<EXTERNAL_APP>& apps)
{
    C_REGISTER reg(setupKey(), C_REGISTER::Root::CurrentUser);
    return reg.writeText(QStringLiteral("ExternalApp"), format(apps));
}

int ExternalAppList::add(const EXTERNAL_APP& app)
{
    // A matching entry keeps its position in the list; only a new file name goes to the end.
    for (int i = 0; i < apps.size(); ++i)
        if (apps[i].fileName == app.fileName) {
            apps[i] = app;
            return i;
        }
    apps.append(app);
    return int(apps.size()) - 1;
}

void ExternalAppList::remove(int index)
{
    if (index >= 0 && index < apps.size())
        apps.removeAt(index);
}

int ExternalAppList::move(int index, int direction)
{
    // Any negative direction means up, and anything else, zero included, means down; moving index
    // 0 up gives to = -1, so 0 is returned unchanged.
    const int to = index + (direction < 0 ? -1 : 1);
    if (index < 0 || index >= apps.size() || to < 0 || to >= apps.size())
        return index;
    apps.move(index, to);
    return to;
}

ProgramStarter defaultProgramStarter()
{
    return [](const QString& program, const QStringList& args, const QString& workDir) {
        LaunchResult r;
        qint64 pid = 0;
        r.started = QProcess::startDetached(program, args, workDir, &pid);
        if (!r.started)
            r.error = QStringLiteral("the program could not be started");
        return r;
    };
}

LaunchResult launchProgram(const ProgramStarter& starter, const QString& program, const QString& workDir)
{
    const QFileInfo info(program);
    if (!info.exists())
        return {false, QStringLiteral("%1: no such file").arg(program)};
    if (!info.isFile() || !info.isExecutable())
        return {false, QStringLiteral("%1: not an executable program").arg(program)};
    // An empty working directory, or one that is not a directory, falls back to the program's own
    // folder.
    const QString dir = workDir.isEmpty() || !QFileInfo(workDir).isDir() ? info.absolutePath() : workDir;
    LaunchResult r = starter(info.absoluteFilePath(), {}, dir);
    // The starter's own reason is kept; the generic text is used only when the starter gave none.
    if (!r.started && r.error.isEmpty())
        r.error = QStringLiteral("%1: the program could not be started").arg(program);
    return r;
}

DesktopTools DesktopTools::find()
{
    auto first = [](std::initializer_list<const char*> names) {
        // Names are tried in list order, and the first one found on the search path wins.
        for (const char* n : names) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(n));
            if (!path.isEmpty())
                return path;
        }
        return QString();
    };
    DesktopTools t;
    t.calculator = first({"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"});
    t.textEditor = first({"gedit", "gnome-text-editor", "kate", "kwrite", "mousepad", "pluma", "xed", "leafpad", "featherpad"});
    t.wordProcessor = first({"libreoffice", "lowriter", "abiword", "calligrawords"});
    return t;
}

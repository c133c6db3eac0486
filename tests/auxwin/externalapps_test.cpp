// The external-programs list and form: the stored text, adding and replacing,
// removing, moving, the per-user store, and starting programs (a missing one is
// reported, a real one starts).

#include "auxwin/ExternalApps.h"
#include "auxwin/ui/RunExternalApp.h"

#include "foundation/CodePage.h"
#include "foundation/Register.h"

#include "widget_application.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ExternalAppsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("auxwin_test");
        ASSERT_TRUE(dir.isValid());
        // Machine-wide and per-user stores in folders of their own.
        QDir(dir.path()).mkpath(QStringLiteral("machine"));
        QDir(dir.path()).mkpath(QStringLiteral("user"));
        C_REGISTER::setStoreRoots(dir.filePath(QStringLiteral("machine")), dir.filePath(QStringLiteral("user")));
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    }
    QTemporaryDir dir;
};

TEST_F(ExternalAppsTest, StoredTextParsesAndFormats)
{
    struct Case {
        const char* name;
        QString stored;
        QList<EXTERNAL_APP> apps;
    };
    const Case cases[] = {
        {"two records", "A,/bin/a,/bin;B,/usr/b,/usr;", {{"A", "/bin/a", "/bin"}, {"B", "/usr/b", "/usr"}}},
        {"short record skipped", "A,/bin/a;B,/usr/b,/usr;", {{"B", "/usr/b", "/usr"}}},
        {"empty field skipped", "A,,/bin;", {}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExternalAppList::parse(c.stored), c.apps) << c.name;
    const QList<EXTERNAL_APP> apps = {{"A", "/bin/a", "/bin"}, {"B", "/usr/b", "/usr"}};
    EXPECT_EQ(ExternalAppList::parse(ExternalAppList::format(apps)), apps);
    EXPECT_EQ(ExternalAppList::format({}), QString());
}

TEST_F(ExternalAppsTest, SameFileReplacesInPlaceAndMovesStayInRange)
{
    ExternalAppList l;
    EXPECT_EQ(l.add({"A", "/a", "/"}), 0);
    EXPECT_EQ(l.add({"B", "/b", "/"}), 1);
    EXPECT_EQ(l.add({"A2", "/a", "/tmp"}), 0);   // same full file name: replaced in place
    ASSERT_EQ(l.apps.size(), 2);
    EXPECT_EQ(l.apps[0], (EXTERNAL_APP{"A2", "/a", "/tmp"}));
    EXPECT_EQ(l.move(0, -1), 0);   // already first
    EXPECT_EQ(l.move(0, 1), 1);
    EXPECT_EQ(l.apps[1].title, "A2");
    EXPECT_EQ(l.move(1, 1), 1);    // already last
}

TEST_F(ExternalAppsTest, ListIsKeptInThePerUserStore)
{
    ASSERT_TRUE(ExternalAppList::save({{"A", "/bin/a", "/bin"}}));
    EXPECT_EQ(ExternalAppList::load().size(), 1);
    // Paths and titles outside ASCII come back as they were, in either mode.
    for (const char* mode : {"CHINA", "TAIWAN"}) {
        CodePage::init({QString::fromLatin1(mode)});
        const QList<EXTERNAL_APP> apps = {{QString::fromUtf8("看盤"), QString::fromUtf8("/opt/交易员/Zürich 程式"), QString::fromUtf8("/opt/交易员")}};
        ASSERT_TRUE(ExternalAppList::save(apps));
        EXPECT_EQ(ExternalAppList::load(), apps) << mode;
    }
    // Nothing went to the machine-wide store.
    C_REGISTER machine(QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup"), C_REGISTER::Root::LocalMachine, true);
    EXPECT_EQ(machine.openedRoot() == C_REGISTER::Root::LocalMachine ? machine.readStringBytes(QStringLiteral("ExternalApp"))
                                                                      : QByteArray(),
              QByteArray());
}

TEST_F(ExternalAppsTest, LaunchReportsAMissingProgramAndStartsARealOne)
{
    QStringList started;
    const ProgramStarter recorder = [&](const QString& p, const QStringList&, const QString& wd) {
        started << p + QLatin1Char('@') + wd;
        return LaunchResult{true, {}};
    };
    const LaunchResult missing = launchProgram(recorder, QStringLiteral("/no/such/program"), QStringLiteral("/tmp"));
    EXPECT_FALSE(missing.started);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("no such file")));
    const LaunchResult notExe = launchProgram(recorder, dir.path(), QStringLiteral("/tmp"));
    EXPECT_FALSE(notExe.started);
    EXPECT_TRUE(started.isEmpty());   // neither reached the starter

    // A real start, detached, in its working directory.
    const QString marker = dir.filePath(QStringLiteral("started"));
    const QString script = dir.filePath(QStringLiteral("prog.sh"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\npwd > started\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const LaunchResult real = launchProgram(defaultProgramStarter(), script, dir.path());
    EXPECT_TRUE(real.started) << real.error.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }, 10000));
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_EQ(QDir(QString::fromLocal8Bit(m.readAll().trimmed())).canonicalPath(), QDir(dir.path()).canonicalPath());
}

TEST_F(ExternalAppsTest, FormAddsRunsAndReportsFailure)
{
    QStringList started;
    TFormExternalApp form;
    form.setProgramStarter([&](const QString& p, const QStringList&, const QString&) {
        started << p;
        return LaunchResult{true, {}};
    });
    form.setDesktopTools({});
    form.showForMode(true);
    // Missing fields: a message, nothing added.
    form.addEntry();
    EXPECT_FALSE(form.lastMessage().isEmpty());
    EXPECT_TRUE(form.apps().isEmpty());
    // A chosen file fills the edits; "Add" stores the list.
    form.fileChosen(QStringLiteral("/bin/true"));
    EXPECT_EQ(form.titleEdit()->text(), QStringLiteral("true"));
    form.addEntry();
    ASSERT_EQ(form.apps().size(), 1);
    EXPECT_EQ(ExternalAppList::load().size(), 1);
    // A separator in a field could not be stored: refused.
    form.titleEdit()->setText(QStringLiteral("a,b"));
    form.fileEdit()->setText(QStringLiteral("/bin/false"));
    form.dirEdit()->setText(QStringLiteral("/bin"));
    form.addEntry();
    EXPECT_EQ(form.apps().size(), 1);
    // Removing is saved by the next add or move only.
    form.list()->setCurrentRow(0);
    form.removeSelectedConfirmed();
    EXPECT_TRUE(form.apps().isEmpty());
    EXPECT_EQ(ExternalAppList::load().size(), 1);
    form.moveSelected(1);
    EXPECT_TRUE(ExternalAppList::load().isEmpty());
    form.reject();

    // Run mode with an empty list: the run button does nothing.
    TFormExternalApp runner;
    runner.setProgramStarter([&](const QString& p, const QStringList&, const QString&) {
        started << p;
        return LaunchResult{true, {}};
    });
    runner.showForMode(false);
    runner.runSelected();
    EXPECT_TRUE(runner.isVisible());
    EXPECT_TRUE(started.isEmpty());
    runner.reject();

    // Run mode: a missing program is reported and the form stays; a real one starts.
    ExternalAppList::save({{"gone", "/no/such/program", "/tmp"}, {"true", "/bin/true", "/bin"}});
    TFormExternalApp run;
    run.setProgramStarter([&](const QString& p, const QStringList&, const QString&) {
        started << p;
        return LaunchResult{true, {}};
    });
    run.showForMode(false);
    run.list()->setCurrentRow(0);
    run.runSelected();
    EXPECT_TRUE(run.lastMessage().contains(QStringLiteral("/no/such/program")));
    EXPECT_TRUE(run.isVisible());
    run.list()->setCurrentRow(1);
    run.runSelected();
    EXPECT_EQ(started, QStringList{QStringLiteral("/bin/true")});
    EXPECT_FALSE(run.isVisible());
}

TEST_F(ExternalAppsTest, DesktopToolButtonsShowOnlyWhenInstalled)
{
    TFormExternalApp form;
    form.setDesktopTools({QStringLiteral("/usr/bin/calc"), {}, {}});
    form.showForMode(false);
    EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("ButtonCalc"))->isVisible());
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("ButtonNotepad"))->isVisible());
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("ButtonWordPad"))->isVisible());
    form.reject();
}

}  // namespace

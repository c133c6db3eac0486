// One running copy: the second start asks the first to come to the front; a lock left
// by a copy that died does not keep the program from starting.

#include "mainframe_fixtures.h"

#include "mainframe/SingleInstance.h"

#include <QLocalServer>
#include <QSignalSpy>

namespace {

QString uniqueName()
{
    static int n = 0;
    return SingleInstance::nameFor(QStringLiteral("/tmp/vq-single-%1-%2").arg(QCoreApplication::applicationPid()).arg(++n));
}

TEST(SingleInstance, SecondStartRaisesTheFirst)
{
    fixtures::ensureApplication();
    const QString name = uniqueName();
    auto first = std::make_unique<SingleInstance>(name);
    ASSERT_TRUE(first->acquire());
    EXPECT_TRUE(first->isPrimary());
    QSignalSpy raised(first.get(), &SingleInstance::activationRequested);

    SingleInstance second(name);
    EXPECT_FALSE(second.acquire());
    EXPECT_FALSE(second.isPrimary());
    QSignalSpy delivered(&second, &SingleInstance::delivered);
    second.notifyPrimary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty() && !raised.isEmpty(); }, 5000));
    EXPECT_TRUE(delivered.first().first().toBool());
    EXPECT_EQ(raised.size(), 1);

    // Once the first has gone, a new start is the first again.
    first.reset();
    SingleInstance third(name);
    EXPECT_TRUE(third.acquire());

    // Nobody listening: the request reports failure instead of hanging.
    SingleInstance lonely(uniqueName());
    QSignalSpy none(&lonely, &SingleInstance::delivered);
    lonely.notifyPrimary(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !none.isEmpty(); }, 3000));
    EXPECT_FALSE(none.first().first().toBool());
}

TEST(SingleInstance, LockOfADeadCopyIsTakenOver)
{
    fixtures::ensureApplication();
    const QString name = uniqueName();
    SingleInstance probe(name);
    // A lock file naming a process that does not exist, and its socket file.
    QFile lock(probe.lockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("2147483000\nvelonquist\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    QLocalServer stale;
    ASSERT_TRUE(stale.listen(name));
    stale.close();

    SingleInstance instance(name);
    EXPECT_TRUE(instance.acquire());
    QFile::remove(probe.lockFilePath());
}

TEST(SingleInstance, NamePerSettingsFolder)
{
    EXPECT_EQ(SingleInstance::nameFor({}), SingleInstance::nameFor({}));
    EXPECT_TRUE(SingleInstance::nameFor({}).startsWith("KrmVnqQV-"));
    EXPECT_NE(SingleInstance::nameFor("/tmp/a"), SingleInstance::nameFor("/tmp/b"));
    EXPECT_NE(SingleInstance::nameFor("/tmp/a"), SingleInstance::nameFor({}));
    EXPECT_EQ(SingleInstance::nameFor("/tmp/a"), SingleInstance::nameFor("/tmp/a/"));
}

}  // namespace

// The desktop keyring adapter: without a session bus it answers Unavailable without
// asking anything, and always from the event loop, never inside the call.

#include "mainframe_fixtures.h"

#include "mainframe/PasswordKeyring.h"

namespace {

TEST(DesktopKeyring, WithoutSessionBusEverythingIsUnavailableLater)
{
    fixtures::ensureApplication();
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    DesktopKeyring keyring(QStringLiteral("Velonquist_QV_test"));
    EXPECT_FALSE(keyring.mayBeAvailable());
    QObject context;
    QList<PasswordKeyring::Status> got;
    keyring.read("k", &context, [&](PasswordKeyring::Status s, const QString& secret) {
        got << s;
        EXPECT_TRUE(secret.isEmpty());
    });
    keyring.write("k", "secret", &context, [&](PasswordKeyring::Status s) { got << s; });
    keyring.remove("k", &context, [&](PasswordKeyring::Status s) { got << s; });
    EXPECT_TRUE(got.isEmpty());  // not inside the calls
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 3; }, 3000));
    for (PasswordKeyring::Status s : got)
        EXPECT_EQ(s, PasswordKeyring::Status::Unavailable);

    // A context that is gone gets no answer.
    bool called = false;
    {
        QObject shortLived;
        keyring.read("k", &shortLived, [&](PasswordKeyring::Status, const QString&) { called = true; });
    }
    QTest::qWait(20);
    EXPECT_FALSE(called);
    if (!saved.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

// With a session bus (run under dbus-run-session) the keyring answers something, in
// time, whether or not a Secret Service is there.
TEST(DesktopKeyring, WithSessionBusAnswers)
{
    fixtures::ensureApplication();
    DesktopKeyring keyring(QStringLiteral("Velonquist_QV_test"));
    if (!keyring.mayBeAvailable())
        GTEST_SKIP() << "no session bus";
    QObject context;
    bool answered = false;
    PasswordKeyring::Status status = PasswordKeyring::Status::Ok;
    keyring.read("absent-entry", &context, [&](PasswordKeyring::Status s, const QString&) {
        answered = true;
        status = s;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 30000));
    EXPECT_NE(status, PasswordKeyring::Status::Ok);
}

}  // namespace

#include "mainframe/StartupOptions.h"

#include <gtest/gtest.h>

TEST(StartupOptions, TraditionalWordsAnyCaseAnyOrder) {
    const auto o = StartupOptions::parse({"qd=7", "taiwan", "Ip:127.0.0.1:18600"});
    EXPECT_FALSE(o.chinaMode);
    EXPECT_EQ(o.serverAddress, "127.0.0.1:18600");
    EXPECT_EQ(o.animationSeconds, 7);
    EXPECT_TRUE(o.errors.isEmpty());

    const auto d = StartupOptions::parse({});
    EXPECT_TRUE(d.chinaMode);
    EXPECT_EQ(d.animationSeconds, 5);
    EXPECT_TRUE(d.serverAddress.isEmpty());

    EXPECT_TRUE(StartupOptions::parse({"TAIWAN", "CHINA"}).chinaMode);  // the last word wins
}

TEST(StartupOptions, OwnOptionsAndErrors) {
    const auto o = StartupOptions::parse({"--screenshot", "/tmp/a.png", "--after", "250", "--settings", "/tmp/s"});
    EXPECT_EQ(o.screenshotFile, "/tmp/a.png");
    EXPECT_EQ(o.screenshotAfterMs, 250);
    EXPECT_EQ(o.settingsDir, "/tmp/s");
    EXPECT_TRUE(o.errors.isEmpty());
    EXPECT_FALSE(o.autoLogin());

    const auto l = StartupOptions::parse({"--login", "demo", "TAIWAN"});
    EXPECT_EQ(l.loginName, "demo");
    EXPECT_FALSE(l.offline);
    EXPECT_TRUE(l.autoLogin());
    const auto off = StartupOptions::parse({"--offline"});
    EXPECT_TRUE(off.offline);
    EXPECT_TRUE(off.autoLogin());

    struct Case { QStringList args; } bad[] = {
        {{"--after", "soon"}}, {{"--after", "-5"}}, {{"--screenshot"}}, {{"QD=0"}}, {{"QD=x"}}, {{"--bogus"}},
        {{"--login"}}, {{"--login", ""}}, {{"--password", "secret"}}, {{"--password=secret"}},
    };
    for (const auto& c : bad)
        EXPECT_FALSE(StartupOptions::parse(c.args).errors.isEmpty()) << qPrintable(c.args.join(' '));
}

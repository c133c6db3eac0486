/*
 * Tests StartupOptions::parse, which turns the argument list into fields: the mode word, server
 * address, animation seconds, login, offline and screenshot settings, an ordered list of script
 * steps, and an `errors` list. Arguments are checked by kind: legacy words in any case, `--`
 * options that take the next argument as their value, and step options whose order is kept. A bad
 * argument is reported in `errors` rather than stopping the parse.
 */
#include "mainframe/StartupOptions.h"

#include <gtest/gtest.h>

TEST(StartupOptions, TraditionalWordsAnyCaseAnyOrder) {
    // "qd=7" gives 7 animation seconds, and the text after "Ip:" becomes the address. "taiwan"
    // turns China mode off.
    const auto o = StartupOptions::parse({"qd=7", "taiwan", "Ip:127.0.0.1:18600"});
    EXPECT_FALSE(o.chinaMode);
    EXPECT_EQ(o.serverAddress, "127.0.0.1:18600");
    EXPECT_EQ(o.animationSeconds, 7);
    EXPECT_TRUE(o.errors.isEmpty());

    // With no arguments the defaults are China mode, 5 seconds and no address.
    const auto d = StartupOptions::parse({});
    EXPECT_TRUE(d.chinaMode);
    EXPECT_EQ(d.animationSeconds, 5);
    EXPECT_TRUE(d.serverAddress.isEmpty());

    // The mode words are not exclusive; the later one decides.
    EXPECT_TRUE(StartupOptions::parse({"TAIWAN", "CHINA"}).chinaMode);  // the last word wins
}

TEST(StartupOptions, OwnOptionsAndErrors) {
    // Each of these options takes the following argument as its value. None of them implies an
    // automatic login.
    const auto o = StartupOptions::parse({"--screenshot", "/tmp/a.png", "--after", "250", "--settings", "/tmp/s"});
    EXPECT_EQ(o.screenshotFile, "/tmp/a.png");
    EXPECT_EQ(o.screenshotAfterMs, 250);
    EXPECT_EQ(o.settingsDir, "/tmp/s");
    EXPECT_TRUE(o.errors.isEmpty());
    EXPECT_FALSE(o.autoLogin());

    // Either a login name or --offline makes autoLogin() true.
    const auto l = StartupOptions::parse({"--login", "demo", "TAIWAN"});
    EXPECT_EQ(l.loginName, "demo");
    EXPECT_FALSE(l.offline);
    EXPECT_TRUE(l.autoLogin());
    const auto off = StartupOptions::parse({"--offline"});
    EXPECT_TRUE(off.offline);
    EXPECT_TRUE(off.autoLogin());

    // Each list must yield at least one error. They cover missing values, non-numbers,
    // out-of-range numbers, an unknown option, an empty login name and a password in either
    // spelling. Waits of -1 and 600001 and widths of 15 and 8193 are rejected, while the 1500 and
    // 640 used below are accepted.
    struct Case { QStringList args; } bad[] = {
        {{"--after", "soon"}}, {{"--after", "-5"}}, {{"--screenshot"}}, {{"QD=0"}}, {{"QD=x"}}, {{"--bogus"}},
        {{"--login"}}, {{"--login", ""}}, {{"--password", "secret"}}, {{"--password=secret"}},
        // the picture steps: a value each, sane numbers
        {{"--shot"}}, {{"--key", "F5", "--screenshot"}}, {{"--menu"}},
        {{"--click", "", "--shot", "a.png"}}, {{"--wait", "x", "--shot", "a.png"}},
        {{"--wait", "-1", "--shot", "a.png"}}, {{"--wait", "600001", "--shot", "a.png"}},
        {{"--screenshot-width", "15", "--shot", "a.png"}}, {{"--screenshot-width", "wide", "--shot", "a.png"}},
        {{"--screenshot-width", "8193", "--shot", "a.png"}},
    };
    for (const auto& c : bad)
        EXPECT_FALSE(StartupOptions::parse(c.args).errors.isEmpty()) << qPrintable(c.args.join(' '));
}

TEST(StartupOptions, PictureStepsKeepTheirOrder) {
    const auto o = StartupOptions::parse({"--login", "demo", "--until", "FunctionWindow0", "--key", "F5", "--wait", "1500",
                                          "--click", "SpeedButtonWizard", "--screenshot-window", "FormDecisionSetup",
                                          "--shot", "/tmp/setup.png", "--screenshot-window", "main", "--menu",
                                          "ActionDayEnergy", "--screenshot", "/tmp/end.png", "--screenshot-width", "640"});
    ASSERT_TRUE(o.errors.isEmpty()) << qPrintable(o.errors.join('\n'));
    // Each step is a kind, a text and a number. Only Wait uses the number, and its text is left
    // empty. --screenshot and --screenshot-width become fields, not steps.
    const QList<ScriptStep> expected = {
        {ScriptStep::Until, "FunctionWindow0", 0},   {ScriptStep::Key, "F5", 0},
        {ScriptStep::Wait, {}, 1500},                {ScriptStep::Click, "SpeedButtonWizard", 0},
        {ScriptStep::Window, "FormDecisionSetup", 0}, {ScriptStep::Shot, "/tmp/setup.png", 0},
        {ScriptStep::Window, "main", 0},             {ScriptStep::Menu, "ActionDayEnergy", 0},
    };
    EXPECT_EQ(o.steps, expected);
    EXPECT_EQ(o.screenshotWidth, 640);
    EXPECT_TRUE(o.scripted());
    EXPECT_TRUE(o.hasStep(ScriptStep::Menu));

    // Pictures without a final screenshot: a run of --shot steps alone.
    const auto shots = StartupOptions::parse({"--offline", "--shot", "a.png", "--key", "F5", "--shot", "b.png"});
    EXPECT_TRUE(shots.errors.isEmpty());
    EXPECT_TRUE(shots.scripted());
    EXPECT_TRUE(shots.screenshotFile.isEmpty());
    EXPECT_TRUE(shots.endsAfterSteps());
    // --offline by itself adds no steps, so it is not scripted.
    EXPECT_FALSE(StartupOptions::parse({"--offline"}).scripted());

    // Steps without a picture run and the program goes on; --menu names several actions.
    const auto live = StartupOptions::parse({"--login", "demo", "--menu", "ActionDayEnergy, ActionRealEnergy", "--key", "F8"});
    ASSERT_TRUE(live.errors.isEmpty()) << qPrintable(live.errors.join('\n'));
    EXPECT_TRUE(live.scripted());
    EXPECT_FALSE(live.endsAfterSteps());
    EXPECT_EQ(live.steps, (QList<ScriptStep>{{ScriptStep::Menu, "ActionDayEnergy", 0}, {ScriptStep::Menu, "ActionRealEnergy", 0},
                                            {ScriptStep::Key, "F8", 0}}));
}

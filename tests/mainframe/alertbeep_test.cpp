// The alert beep of the running program: installed through the frame's link on the
// application object, it sounds while an alert is pending, stops at the next key or
// mouse-button press anywhere, and stays silent when the user switched the sound off.

#include "mainframe_fixtures.h"

#include "mainframe/SessionLink.h"

#include "foundation/Register.h"
#include "link/AlertBeep.h"
#include "link/ClientRead.h"
#include "market/MarketStore.h"

#include <QLineEdit>
#include <QTest>

namespace {

struct CountingSound : AlertSound {
    int beeps = 0;
    void beep(BeepKind) override { ++beeps; }
};

class AlertBeepTest : public fixtures::SettingsTest {
protected:
    void TearDown() override
    {
        AlertBeep::instance().setPending(false);
        AlertBeep::instance().setMuted(false);
        SettingsTest::TearDown();
    }
    MarketStore store;
};

TEST_F(AlertBeepTest, APendingBeepSoundsUntilTheUserPressesAKey)
{
    SessionFrameLink link(store, dir.filePath(QStringLiteral("work")));
    CountingSound sound;
    link.installAlertBeep(&sound);
    C_READ_DATA& reader = link.session().reader();

    AlertBeep::instance().setPending(true);
    QTest::qWait(C_READ_DATA::kBeepIntervalMs + 20);
    reader.tick();
    EXPECT_EQ(sound.beeps, 1);

    // Any key in any window of the application clears it.
    QLineEdit somewhere;
    somewhere.show();
    QTest::keyClick(&somewhere, Qt::Key_A);
    EXPECT_FALSE(AlertBeep::instance().pending());
    QTest::qWait(C_READ_DATA::kBeepIntervalMs + 20);
    reader.tick();
    EXPECT_EQ(sound.beeps, 1);
}

TEST_F(AlertBeepTest, TheSoundSwitchOfTheSettingsMutesIt)
{
    ASSERT_TRUE(writeRegisterValue(QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup"), QStringLiteral("SoundShow"), "1"));
    SessionFrameLink link(store, dir.filePath(QStringLiteral("work")));
    CountingSound sound;
    link.installAlertBeep(&sound);
    AlertBeep::instance().setPending(true);
    QTest::qWait(C_READ_DATA::kBeepIntervalMs + 20);
    link.session().reader().tick();
    EXPECT_EQ(sound.beeps, 0);
}

}  // namespace

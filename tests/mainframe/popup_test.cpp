// The pop-up message window: one queued message per showing, stock alerts with the
// jump button, the speech switch and the voice, close results; and the addresses the
// voice plays.

#include "mainframe/PopupMessages.h"
#include "mainframe/PopupVoice.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include "widget_application.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class RecordingVoice : public MessageVoice {
public:
    bool play(const QString& text) override
    {
        played << text;
        return true;
    }
    void stop() override { ++stops; }
    QStringList played;
    int stops = 0;
};

class Popup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("mainframe_test");
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        popup = std::make_unique<PopupMessageWindow>();
        popup->setVoice(&voice);
        popup->setStockLookup([](const QByteArray& key) -> std::optional<STOCK_NAME> {
            if (key != "1600000")
                return std::nullopt;
            STOCK_NAME s{};
            market::copyField(s.key, key);
            return s;
        });
    }
    std::unique_ptr<PopupMessageWindow> popup;
    RecordingVoice voice;
};

TEST_F(Popup, QueuedMessagesShowOneAtATimeOldestFirst)
{
    QSignalSpy closed(popup.get(), &PopupMessageWindow::messageClosed);
    for (const char* t : {"one", "two", "three"})
        popup->queueMessage(QString::fromLatin1(t));
    QStringList shown;
    while (popup->showNext()) {
        shown << popup->shownText();
        EXPECT_FALSE(popup->showNext());   // not while one is showing
        popup->okButton()->click();
        EXPECT_EQ(popup->closeResult(), PopupMessageWindow::ClosedOk);
    }
    EXPECT_EQ(shown, (QStringList{"one", "two", "three"}));
    EXPECT_EQ(closed.size(), 3);
}

TEST_F(Popup, StockAlertsOfferTheJumpOnlyForAKnownStock)
{
    QSignalSpy jumps(popup.get(), &PopupMessageWindow::jumpRequested);
    popup->queueMessage(QStringLiteral("\x1b" "9999999 unknown stock"));
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(popup->shownText(), QStringLiteral("unknown stock"));
    EXPECT_FALSE(popup->jumpOffered());
    popup->close();   // the close box
    EXPECT_EQ(popup->closeResult(), PopupMessageWindow::ClosedCancel);

    popup->queueMessage(QStringLiteral("\x1b\r\n" "1600000 600000 reached 12.50"));
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(popup->shownText(), QStringLiteral("600000 reached 12.50"));
    ASSERT_TRUE(popup->jumpOffered());
    popup->jumpButton()->click();
    EXPECT_EQ(popup->closeResult(), PopupMessageWindow::ClosedJump);
    ASSERT_EQ(jumps.size(), 1);
    EXPECT_EQ(fixedField(jumps[0][0].value<STOCK_NAME>().key), "1600000");
    EXPECT_FALSE(popup->jumpOffered());
}

TEST_F(Popup, SpeechSwitchedOffPlaysNothingAndKeepsTheCaption)
{
    popup->setSpeechOff(true);
    popup->queueMessage(QStringLiteral("quiet"));
    ASSERT_TRUE(popup->showNext());
    EXPECT_TRUE(voice.played.isEmpty());
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("**** 信息 ****"));
    popup->okButton()->click();

    popup->setSpeechOff(false);
    popup->queueMessage(QStringLiteral("spoken"));
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(voice.played, QStringList{QStringLiteral("spoken")});
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("**** 国际智能语音播报系统 ****"));
    popup->okButton()->click();
    EXPECT_EQ(voice.stops, 1);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("**** 信息 ****"));
}

TEST(PopupVoiceAddresses, SoundAndSpeechAddressesAreWebAddressesOnly)
{
    const QByteArray sound = "http://127.0.0.1/sound?";
    EXPECT_EQ(PopupVoice::soundUrl(sound, QString::fromUtf8("600000 参考买进"), true).toString(),
              QStringLiteral("http://127.0.0.1/sound?code=600.000.&type=Buy"));
    EXPECT_EQ(PopupVoice::soundUrl(sound, QString::fromUtf8("000001 可能底部"), true).toString(),
              QStringLiteral("http://127.0.0.1/sound?code=000.001.&type=Fundus"));
    EXPECT_TRUE(PopupVoice::soundUrl(sound, QString::fromUtf8("600000 涨停"), true).isEmpty());
    EXPECT_TRUE(PopupVoice::soundUrl("file:///etc/passwd?", QString::fromUtf8("600000 参考买进"), true).isEmpty());
    EXPECT_TRUE(PopupVoice::soundUrl("http://x", QString::fromUtf8("600000 参考买进"), true).isEmpty());   // too short
    EXPECT_EQ(PopupVoice::speechUrl("https://127.0.0.1/tts?q=", "a b").toString(QUrl::FullyEncoded),
              QStringLiteral("https://127.0.0.1/tts?q=a%20b"));
    EXPECT_TRUE(PopupVoice::speechUrl("javascript:alert(1)//", "x").isEmpty());
}

}  // namespace

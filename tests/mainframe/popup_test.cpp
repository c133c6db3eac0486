// The pop-up message window: one queued message per showing, stock alerts with the
// jump button, the speech switch and the voice with its picture and caption, the memo
// and the page modes, the label's alignment and the button row, close results; and
// the addresses the voice plays. With VQ_SCREENSHOT_DIR set, each mode is saved as a
// picture there.

#include "mainframe/PopupMessages.h"
#include "mainframe/PopupVoice.h"
#include "mainframe/ScreenShot.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include "widget_application.h"
#include "user_input.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Saves a picture of the widget only when VQ_SCREENSHOT_DIR is set and does nothing otherwise; the
// directory is created if missing, and a failed save fails the test with the error text.
void snap(QWidget* w, const char* name)
{
    const QString dir = qEnvironmentVariable("VQ_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QString error;
    EXPECT_TRUE(saveWindowScreenshot(w, QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")), &error))
        << qPrintable(error);
}

// Voice that records each text it is asked to play, reports every play as started and counts the
// stops.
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
    // Sets the code page with a simplified-Chinese China locale before any window is made.
    void SetUp() override
    {
        ensureWidgetApplication("mainframe_test");
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        popup = std::make_unique<PopupMessageWindow>();
        popup->setVoice(&voice);
        // The lookup knows the single key 1600000; any other key gives no stock, and that decides
        // whether the jump button is offered.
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
    // showNext returns false once the queue is empty, which ends the loop.
    while (popup->showNext()) {
        shown << popup->shownText();
        EXPECT_FALSE(popup->showNext());   // not while one is showing
        popup->okButton()->click();
        EXPECT_EQ(popup->closeResult(), PopupMessageWindow::ClosedOk);
    }
    EXPECT_EQ(shown, (QStringList{"one", "two", "three"}));
    // One messageClosed for each closed message.
    EXPECT_EQ(closed.size(), 3);
}

TEST_F(Popup, StockAlertsOfferTheJumpOnlyForAKnownStock)
{
    QSignalSpy jumps(popup.get(), &PopupMessageWindow::jumpRequested);
    // A message starting with ESC is a stock alert: its first word is the key looked up, and only
    // the rest is shown.
    popup->queueMessage(QStringLiteral("\x1b" "9999999 unknown stock"));
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(popup->shownText(), QStringLiteral("unknown stock"));
    EXPECT_FALSE(popup->jumpOffered());
    popup->close();   // the close box
    EXPECT_EQ(popup->closeResult(), PopupMessageWindow::ClosedCancel);

    // The CR LF right after the escape is skipped; the key 1600000 is known, so the jump is
    // offered.
    popup->queueMessage(QStringLiteral("\x1b\r\n" "1600000 600000 reached 12.50"));
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(popup->shownText(), QStringLiteral("600000 reached 12.50"));
    ASSERT_TRUE(popup->jumpOffered());
    popup->jumpButton()->click();
    EXPECT_EQ(popup->closeResult(), PopupMessageWindow::ClosedJump);
    ASSERT_EQ(jumps.size(), 1);
    // The jump carries the looked-up stock, whose key field holds the key.
    EXPECT_EQ(fixedField(jumps[0][0].value<STOCK_NAME>().key), "1600000");
    // The jump button is withdrawn once used.
    EXPECT_FALSE(popup->jumpOffered());
}

TEST_F(Popup, SpeechSwitchedOffPlaysNothingAndKeepsTheCaption)
{
    // With speech off nothing is played and the caption is the plain one.
    popup->setSpeechOff(true);
    popup->queueMessage(QStringLiteral("quiet"));
    ASSERT_TRUE(popup->showNext());
    EXPECT_TRUE(voice.played.isEmpty());
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("**** 信息 ****"));
    popup->okButton()->click();

    EXPECT_TRUE(popup->speechPicture()->isHidden());
    popup->okButton()->click();

    // Spoken: the caption and the speech picture, left of the text, while it plays.
    popup->setSpeechOff(false);
    popup->queueMessage(QString::fromUtf8("600000 浦发银行 参考买进 12.50"));
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(voice.played, QStringList{QString::fromUtf8("600000 浦发银行 参考买进 12.50")});
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("**** 国际智能语音播报系统 ****"));
    ASSERT_TRUE(popup->speechPicture()->isVisible());
    EXPECT_LE(popup->speechPicture()->geometry().right(), popup->label()->geometry().left());
    snap(popup.get(), "popup-speaking");
    popup->okButton()->click();
    // Closing the message stops the voice exactly once.
    EXPECT_EQ(voice.stops, 1);
    EXPECT_EQ(popup->windowTitle(), QStringLiteral("**** 信息 ****"));
    EXPECT_TRUE(popup->speechPicture()->isHidden());
}

TEST_F(Popup, MemoLinesShowBeforeQueuedTextsAndAreClearedOnClose)
{
    QSignalSpy closed(popup.get(), &PopupMessageWindow::messageClosed);
    popup->queueMessage(QStringLiteral("queued"));
    popup->addMemoLine(QString::fromUtf8("第一行"));
    popup->addMemoLine(QStringLiteral("second line"));
    ASSERT_TRUE(popup->showNext());
    // Memo lines take the next showing ahead of the queued text, in a read-only memo in place of
    // the label.
    EXPECT_EQ(popup->shownMode(), PopupMessageWindow::Mode::Memo);
    EXPECT_TRUE(popup->memo()->isVisible());
    EXPECT_TRUE(popup->memo()->isReadOnly());
    EXPECT_FALSE(popup->label()->isVisible());
    // The memo lines are joined with newlines.
    EXPECT_EQ(popup->shownText(), QString::fromUtf8("第一行\nsecond line"));
    EXPECT_TRUE(voice.played.isEmpty());   // only label messages are spoken
    EXPECT_EQ(popup->queue().size(), 1);
    snap(popup.get(), "popup-memo");
    // Escape closes with the cancel result, as the close box does.
    QTest::keyClick(popup.get(), Qt::Key_Escape);
    EXPECT_EQ(popup->closeResult(), PopupMessageWindow::ClosedCancel);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(popup->memoMode());
    // Closing clears the memo and leaves memo mode.
    EXPECT_TRUE(popup->memo()->toPlainText().isEmpty());
    // The queued text waited for the next showing, in the label.
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(popup->shownMode(), PopupMessageWindow::Mode::Label);
    EXPECT_EQ(popup->shownText(), QStringLiteral("queued"));
    EXPECT_FALSE(popup->memo()->isVisible());
    popup->okButton()->click();
    EXPECT_FALSE(popup->showNext());
}

TEST(PopupMemoForm, LinesTakeTheDisplayFormOfTheModeAndSystem)
{
    ensureWidgetApplication("mainframe_test");
    struct Case {
        const char* name;
        const char* in;
        bool china, traditionalSystem, gbDisplay;
        const char* out;
    };
    const Case cases[] = {
        {"China mode on a traditional system: GB to Big5", "国际 ok", true, true, false, "國際 ok"},
        {"GB display outside China mode: Big5 to GB", "國際 ok", false, false, true, "国际 ok"},
        {"China mode on a simplified system: as it is", "国际 ok", true, false, true, "国际 ok"},
        {"Taiwan mode on a traditional system: as it is", "國際 ok", false, true, false, "國際 ok"},
    };
    // memoForm converts only in the two mixed cases, China mode on a traditional system and GB
    // display outside China mode, and leaves the text as it is otherwise.
    for (const Case& c : cases)
        EXPECT_EQ(PopupMessageWindow::memoForm(QString::fromUtf8(c.in), c.china, c.traditionalSystem, c.gbDisplay),
                  QString::fromUtf8(c.out))
            << c.name;
}

TEST_F(Popup, APageWithoutTheWebEngineOffersTheDesktopBrowser)
{
    // Without the web engine (as in the test runs).
    qputenv("VQ_NO_WEB_ENGINE", "1");
    QSignalSpy opened(popup.get(), &PopupMessageWindow::pageOpenRequested);
    const QUrl url(QStringLiteral("http://127.0.0.1:9/popup?d=1"));
    popup->queueMessage(QStringLiteral("first the message"));
    popup->setPage(url);
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(popup->shownMode(), PopupMessageWindow::Mode::Label);   // a queued text goes first
    popup->okButton()->click();
    ASSERT_TRUE(popup->showNext());
    EXPECT_EQ(popup->shownMode(), PopupMessageWindow::Mode::Page);
    // Without the web engine the page is not shown in the window; the text names the address and a
    // button offers it to the desktop browser.
    EXPECT_FALSE(popup->pageInWindow());
    EXPECT_TRUE(popup->shownText().contains(url.toString()));
    ASSERT_TRUE(popup->pageButton()->isVisible());
    snap(popup.get(), "popup-page-fallback");
    // The click hides the window and requests the page once; after that the page is cleared.
    userinput::clickAt(popup->pageButton());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toUrl(), url);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(popup->page().isEmpty());   // shown once
    EXPECT_FALSE(popup->showNext());
}

TEST_F(Popup, LabelIsCentredWhenNarrowerAndTheButtonsShareTheRow)
{
    // A short text stands centred in the label; a text whose longest line sizes the
    // label, or is wider than the label may grow, stays at the left.
    struct Case {
        const char* name;
        QString text;
        Qt::Alignment horizontal;
    };
    const Case cases[] = {
        {"short", QStringLiteral("ok"), Qt::AlignHCenter},
        {"line wider than the window may grow", QString(400, QLatin1Char('w')) + QStringLiteral("\r\nnext"), Qt::AlignLeft},
        {"lines that size the label", QString(60, QLatin1Char('m')) + QStringLiteral("\r\nshort"), Qt::AlignLeft},
    };
    for (const Case& c : cases) {
        popup->queueMessage(c.text);
        ASSERT_TRUE(popup->showNext()) << c.name;
        // Only the horizontal alignment bits are compared.
        EXPECT_EQ(popup->label()->alignment() & Qt::AlignHorizontal_Mask, c.horizontal) << c.name;
        // CR is removed from CR LF breaks before the text reaches the label.
        EXPECT_FALSE(popup->label()->text().contains(QLatin1Char('\r'))) << c.name;
        if (c.horizontal == Qt::AlignHCenter)
            snap(popup.get(), "popup-label");
        popup->okButton()->click();
    }
    // Without the jump button OK stands in the middle; with it, the jump button takes
    // the left half and OK the right half.
    auto centreX = [this](QWidget* w) { return w->mapTo(popup.get(), w->rect().center()).x(); };
    popup->queueMessage(QStringLiteral("plain"));
    ASSERT_TRUE(popup->showNext());
    // Within 12 pixels of the middle: OK alone sits at half the width.
    EXPECT_NEAR(centreX(popup->okButton()), popup->width() / 2, 12);
    popup->okButton()->click();
    popup->queueMessage(QStringLiteral("\x1b" "1600000 600000 reached 12.50"));
    ASSERT_TRUE(popup->showNext());
    ASSERT_TRUE(popup->jumpOffered());
    // With the jump button the centres sit at a quarter and at three quarters of the width.
    EXPECT_NEAR(centreX(popup->jumpButton()), popup->width() / 4, 12);
    EXPECT_NEAR(centreX(popup->okButton()), popup->width() * 3 / 4, 12);
    snap(popup.get(), "popup-alert-jump");
    popup->okButton()->click();
}

TEST(PopupVoiceAddresses, SoundAndSpeechAddressesAreWebAddressesOnly)
{
    const QByteArray sound = "http://127.0.0.1/sound?";
    // The six-digit code is split 3 and 3, each part followed by a dot, and the signal word gives
    // the type: "600000 参考买进" yields code=600.000.&type=Buy.
    EXPECT_EQ(PopupVoice::soundUrl(sound, QString::fromUtf8("600000 参考买进"), true).toString(),
              QStringLiteral("http://127.0.0.1/sound?code=600.000.&type=Buy"));
    EXPECT_EQ(PopupVoice::soundUrl(sound, QString::fromUtf8("000001 可能底部"), true).toString(),
              QStringLiteral("http://127.0.0.1/sound?code=000.001.&type=Fundus"));
    // A signal word with no type gives an empty address.
    EXPECT_TRUE(PopupVoice::soundUrl(sound, QString::fromUtf8("600000 涨停"), true).isEmpty());
    // A file address is refused even with a valid text.
    EXPECT_TRUE(PopupVoice::soundUrl("file:///etc/passwd?", QString::fromUtf8("600000 参考买进"), true).isEmpty());
    EXPECT_TRUE(PopupVoice::soundUrl("http://x", QString::fromUtf8("600000 参考买进"), true).isEmpty());   // too short
    // The text is appended percent-encoded, the space as %20.
    EXPECT_EQ(PopupVoice::speechUrl("https://127.0.0.1/tts?q=", "a b").toString(QUrl::FullyEncoded),
              QStringLiteral("https://127.0.0.1/tts?q=a%20b"));
    // A javascript address gives an empty result.
    EXPECT_TRUE(PopupVoice::speechUrl("javascript:alert(1)//", "x").isEmpty());
}

}  // namespace

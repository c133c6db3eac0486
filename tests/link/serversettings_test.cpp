// Server settings (type 253): sections 0 to 4 through the parser, and the record's
// own parsing of help entries, editions and web addresses.

#include "foundation/Protocol.h"
#include "link/ClientRead.h"
#include "link/ServerParser.h"
#include "link/ServerSettings.h"

#include "foundation/Register.h"
#include "link_fakes.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fixture builds one parser over a receive ring, a market store and a manual clock, with data
// files and the registry redirected into a temporary directory. Members are constructed in
// declaration order, so dir must stay above files and parser must stay below ring, store and
// clock, because the initializers use them.
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() : files(dir.filePath("work")), parser(ring, store, clock.fn())
    {
        // The registry store points into the temporary directory, so registryValue reads only what
        // this test's parser wrote.
        C_REGISTER::setStoreDir(dir.filePath("registry"));
        parser.setDataFiles(&files);
        // Data saving must be on, or the memo test finds no C_LoginMsgURL0.dat or LoginMsgURL0.dat
        // file.
        parser.setSaveData(true);
        parser.setOnline(true);
        // The mode (true, true, false) is the one in which memos go to ChinaLoginMemoContent,
        // captions use the first caption prefix and files get the C_ prefix.
        parser.setTextMode(true, true, false);
    }
    void send(const QByteArray& plain)
    {
        // Each call sends one complete message: the plain text is zlib-packed, framed as a
        // ServerSettings message and pushed into the ring byte by byte before a single parse
        // drains it.
        for (char b : wire::frameServerMessage(proto::msg::ServerSettings, zlibPacked(plain)))
            ring.put(std::uint8_t(b));
        parser.parse();
    }
    QByteArray registryValue(const QString& name)
    {
        C_REGISTER reg(QString::fromLatin1(kAppKey) + QStringLiteral("\\Common"), C_REGISTER::Root::LocalMachine, true);
        return reg.readStringBytes(name);
    }
    const ServerSettings& settings() const { return parser.settings(); }

    QTemporaryDir dir;
    DataFiles files;
    ReceiveRing ring;
    MarketStore store;
    ManualClock clock;
    ServerParser parser;
};

// The memo keeps everything after "0;", later semicolons included, while the saved file holds the
// whole message with its section prefix.
TEST_F(SettingsTest, LoginMemoGoesToTheSettingsStoreAndSetsTheCaption)
{
    QSignalSpy caption(parser.events(), &LinkEvents::captionChanged);
    QSignalSpy applied(parser.events(), &LinkEvents::serverSettingsApplied);
    send("0;Welcome;see you");
    EXPECT_EQ(registryValue("ChinaLoginMemoContent"), QByteArray("Welcome;see you"));
    // A null value shows that the other mode's key was never written.
    EXPECT_TRUE(registryValue("LoginMemoContent").isNull());
    ASSERT_EQ(caption.count(), 1);
    EXPECT_EQ(caption[0][0].toString(), QString::fromUtf8("版号:2.209"));
    EXPECT_EQ(applied[0][0].toInt(), 0);
    EXPECT_EQ(files.read("C_LoginMsgURL0.dat").value_or(""), QByteArray("0;Welcome;see you"));

    // After the mode switch the memo, the caption and the file all take the other form, and the
    // caption signal fires a second time.
    parser.setTextMode(false, false, true);
    send("0;Taiwan memo");
    EXPECT_EQ(registryValue("LoginMemoContent"), QByteArray("Taiwan memo"));
    EXPECT_EQ(caption[1][0].toString(), QString::fromUtf8("版號:2.209"));
    EXPECT_EQ(files.read("LoginMsgURL0.dat").value_or(""), QByteArray("0;Taiwan memo"));
}

// Each help item is a caption, one blank, then an address that keeps any later blanks. The EDITION
// item and the item with no blank are skipped, and so is the empty item after the last semicolon.
TEST_F(SettingsTest, HelpEntriesSkipReservedWordsAndStopAtTwenty)
{
    QSignalSpy menu(parser.events(), &LinkEvents::helpMenuChanged);
    const QByteArray help = QByteArray::fromHex("b0efd6fa");   // 帮助
    const QByteArray about = QByteArray::fromHex("b9d8d3da");  // 关于
    send("1;" + help + " https://help.example/a;EDITION https://x.example;" + about +
         " https://about.example/b c;no-address;");
    ASSERT_EQ(menu.count(), 1);
    ASSERT_EQ(settings().helpEntries.size(), 2);
    EXPECT_EQ(settings().helpEntries[0].caption, QString::fromUtf8("帮助"));
    EXPECT_EQ(settings().helpEntries[0].url, QByteArray("https://help.example/a"));
    EXPECT_EQ(settings().helpEntries[1].caption, QString::fromUtf8("关于"));
    EXPECT_EQ(settings().helpEntries[1].url, QByteArray("https://about.example/b c"));

    QByteArray many = "1;";
    for (int i = 0; i < 30; ++i)
        many += "Item" + QByteArray::number(i) + " https://h.example/" + QByteArray::number(i) + ";";
    // Thirty items are sent but only the first twenty stay, in the order sent, so Item19 is last.
    send(many);
    ASSERT_EQ(settings().helpEntries.size(), ServerSettings::kMaxHelpEntries);
    EXPECT_EQ(settings().helpEntries.last().caption, QStringLiteral("Item19"));

    // Taiwan mode on a GB-display system: Big5 captions are shown converted.
    parser.setTextMode(false, true, false);
    send("1;" + QByteArray::fromHex("c0b0a755") + " https://help.example;");  // 幫助 in Big5
    // Each section 1 replaces the list, so twenty entries shrink to this one.
    ASSERT_EQ(settings().helpEntries.size(), 1);
    EXPECT_EQ(settings().helpEntries[0].caption, QString::fromUtf8("帮助"));
}

// Items split on commas, and only a first field of exactly EDITION counts. A later match
// overwrites an earlier one, and EDITIONS does not match. The caption gets two blanks plus the
// name that suits the text mode.
TEST_F(SettingsTest, EditionNamesTheLastLineWins)
{
    QSignalSpy caption(parser.events(), &LinkEvents::captionChanged);
    send("2;X,a,b;EDITION,Pro,ProB5;EDITION,Gold,GoldB5;EDITIONS,no,no;");
    EXPECT_EQ(settings().editionGb, QByteArray("Gold"));
    EXPECT_EQ(settings().editionBig5, QByteArray("GoldB5"));
    EXPECT_EQ(caption[0][0].toString(), QString::fromUtf8("版号:2.209  Gold"));
    parser.setTextMode(false, false, true);
    send("2;EDITION,Gold,GoldB5;");
    EXPECT_EQ(caption[1][0].toString(), QString::fromUtf8("版號:2.209  GoldB5"));
    // A section 2 with no EDITION item clears the name, so only the two blanks follow the prefix.
    send("2;nothing,here,x;");
    EXPECT_EQ(caption[2][0].toString(), QString::fromUtf8("版號:2.209  "));
}

// Address keys are matched without regard to case, so "qv_update" is found as QV_UPDATE. The value
// is everything after the first blank.
TEST_F(SettingsTest, WebAddresses)
{
    QSignalSpy notice(parser.events(), &LinkEvents::noticePageReady);
    QSignalSpy chat(parser.events(), &LinkEvents::chatPageReady);
    QByteArray body = "3;QV_ABOUT https://about.example/qv;"
                      "qv_update http://dl.example/setup.exe;"
                      "VIRTUALTRADE http://vt.example/a;"
                      "VIRTUALTRADEVIP http://vt.example/vip;"
                      "QV_ANNOUNCEMENT http://an.example/?ID=;"
                      "QV_FreeANNOUNCEMENT http://free.example/page;"
                      "QV_NOTICE_1_URL 5000,2,http://notice.example/p;"
                      "QV_CHAT_URL https://chat.example/room;"
                      "QV_BROWSERPOPUP http://pop.example/x;"
                      "TTSSOUNDDATA http://translate.google.example/tts;"
                      "SOUNDDATA short;"
                      "CUSTOM_KEY value with blanks;";
    // Fifty-five protector items are sent, and the caption is split from the address at the comma.
    for (int i = 0; i < 55; ++i)
        body += "QV_PROTECTOR_" + QByteArray::number(i) + " Page " + QByteArray::number(i) + ",http://p.example/" +
                QByteArray::number(i) + ";";
    send(body);

    const ServerSettings& s = settings();
    EXPECT_EQ(s.address("QV_ABOUT"), QByteArray("https://about.example/qv"));
    EXPECT_EQ(s.address("QV_UPDATE"), QByteArray("http://dl.example/setup.exe"));
    EXPECT_EQ(s.address("VIRTUALTRADE"), QByteArray("http://vt.example/a"));
    EXPECT_EQ(s.address("VIRTUALTRADEVIP"), QByteArray("http://vt.example/vip"));
    EXPECT_EQ(s.address("CUSTOM_KEY"), QByteArray("value with blanks"));
    // The announcement address gets the name appended directly, while the free one gets "?" and
    // then the name.
    EXPECT_EQ(s.announcementAddress("alice"), QByteArray("http://an.example/?ID=alice"));
    EXPECT_EQ(s.freeAnnouncementAddress("alice"), QByteArray("http://free.example/page?alice"));
    // The notice value here has the form interval, browser number, address.
    EXPECT_EQ(s.noticeInterval, 5000);
    EXPECT_EQ(s.noticeBrowserNumber, 2);
    EXPECT_EQ(s.noticeAddress, QByteArray("http://notice.example/p"));
    EXPECT_TRUE(s.chatAvailable);
    EXPECT_TRUE(s.browserPopup);
    // The TTSSOUNDDATA address sets both flags here, while the SOUNDDATA value "short" leaves
    // soundSource false.
    EXPECT_TRUE(s.ttsSource);
    EXPECT_TRUE(s.ttsGoogle);
    EXPECT_FALSE(s.soundSource);
    // Only the first fifty protectors stay, as index 49 being the last address shows.
    ASSERT_EQ(s.protectors.size(), ServerSettings::kMaxProtectorEntries);
    EXPECT_EQ(s.protectors[0].caption, QByteArray("Page 0"));
    EXPECT_EQ(s.protectors[49].url, QByteArray("http://p.example/49"));
    // The notice signal carries the browser number and the address, once per usable notice entry.
    ASSERT_EQ(notice.count(), 1);
    EXPECT_EQ(notice[0][0].toInt(), 2);
    EXPECT_EQ(notice[0][1].toByteArray(), QByteArray("http://notice.example/p"));
    ASSERT_EQ(chat.count(), 1);

    // A later section 3 replaces it all; short addresses are not usable.
    send("3;QV_CHAT_URL http://x;QV_NOTICE_1_URL 7000;");
    EXPECT_FALSE(settings().chatAvailable);
    EXPECT_TRUE(settings().address("QV_ABOUT").isEmpty());
    EXPECT_EQ(settings().noticeInterval, ServerSettings::kDefaultNoticeInterval);
    EXPECT_TRUE(settings().noticeAddress.isEmpty());
    // A notice with no address resets the interval to the default and emits nothing, and the chat
    // signal is not sent again.
    EXPECT_EQ(notice.count(), 1);
    EXPECT_EQ(chat.count(), 1);
}

// Without a browser number the number is -1. A non-numeric, negative or zero interval becomes
// 10000, the same value the address-less "8000" gives.
TEST_F(SettingsTest, NoticeIntervalForms)
{
    const struct {
        QByteArray value;
        int interval;
        int number;
        QByteArray address;
    } cases[] = {
        {"3000,http://n.example/a", 3000, -1, "http://n.example/a"},
        {"3000,4,http://n.example/a", 3000, 4, "http://n.example/a"},
        {"abc,http://n.example/a", 10000, -1, "http://n.example/a"},
        {"-5,http://n.example/a", 10000, -1, "http://n.example/a"},
        {"0,http://n.example/a", 10000, -1, "http://n.example/a"},
        {"8000", 10000, -1, ""},
    };
    for (const auto& c : cases) {
        send("3;QV_NOTICE_1_URL " + c.value + ";");
        EXPECT_EQ(settings().noticeInterval, c.interval) << c.value.constData();
        EXPECT_EQ(settings().noticeBrowserNumber, c.number) << c.value.constData();
        EXPECT_EQ(settings().noticeAddress, c.address) << c.value.constData();
    }
}

// Items before the ":" item fill the first group table, and the rest fill the second.
TEST_F(SettingsTest, GroupTablesGoToTheStoreAndOtherSectionsAreIgnored)
{
    QSignalSpy applied(parser.events(), &LinkEvents::serverSettingsApplied);
    send("4;Tech IT;Bank FIN;:TechSoft Software;BankBig Banks;Other Rest;");
    EXPECT_EQ(store.groupTable1().size(), 2u);
    EXPECT_EQ(store.groupTable2().size(), 3u);
    EXPECT_EQ(store.groupPositionFor(2), 2);
    // Section 9, a text with no section number and an empty number are all ignored, so
    // serverSettingsApplied fires only for section 4.
    send("9;whatever;");
    send("no section;");
    send(";0;");
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied[0][0].toInt(), 4);
}

// sectionOf returns the number before the first semicolon and sets the body offset just past it;
// "12;x" gives 12 and 3. A missing semicolon, a non-digit, an empty or negative number, or
// 1234567890 gives -1 with offset 0.
TEST(ServerSettingsSection, NumberBeforeTheFirstSemicolon)
{
    const struct {
        QByteArray text;
        int section;
        int body;
    } cases[] = {
        {"0;memo", 0, 2}, {"3;", 3, 2}, {"12;x", 12, 3}, {"3", -1, 0}, {"x;", -1, 0},
        {";", -1, 0},     {"-1;x", -1, 0}, {"1234567890;", -1, 0},
    };
    for (const auto& c : cases) {
        // The value starts at -1 so that the failing cases show the offset really being written as
        // 0.
        int body = -1;
        EXPECT_EQ(ServerSettings::sectionOf(c.text, &body), c.section) << c.text.constData();
        EXPECT_EQ(body, c.body) << c.text.constData();
    }
}

}  // namespace

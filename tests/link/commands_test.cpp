// Command packets as they leave the client: every expected byte sequence below is
// written out by hand from the packet layouts, and the sent bytes are unscrambled
// with the send constants written here (add 0x3B, XOR 0xC5), not with the code's.

#include "foundation/Protocol.h"
#include "link_fakes.h"

#include "link/ClientCommands.h"
#include "link/ClientRead.h"
#include "market/MarketStore.h"
#include "market/UserBlock.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

namespace {

// Undoes the send scramble in reverse order: XOR with 0xC5 first, then subtract 0x3B modulo 256.
// For example, 0x87 ^ 0xC5 = 0x42, and 0x42 - 0x3B = 0x07.
std::uint8_t fromClient(std::uint8_t b)
{
    return std::uint8_t((b ^ 0xC5) - 0x3B);
}

// Takes its argument by value, so the caller's wire bytes stay scrambled.
QByteArray unscrambledFromClient(QByteArray bytes)
{
    for (char& c : bytes)
        c = char(fromClient(std::uint8_t(c)));
    return bytes;
}

// CRC-16/ARC, bit by bit, as a reference of its own.
std::uint16_t referenceCrc(const QByteArray& bytes)
{
    // Starts from zero and uses the reflected polynomial 0xA001: each byte is XORed into the low
    // byte, then shifted out bit by bit over eight rounds.
    std::uint16_t crc = 0;
    for (char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? std::uint16_t((crc >> 1) ^ 0xA001) : std::uint16_t(crc >> 1);
    }
    return crc;
}

QByteArray deflateDefault(const QByteArray& plain)
{
    // compressBound gives the worst-case size; the buffer is then cut to the size compress2
    // reports.
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray out(qsizetype(size), '\0');
    // Whole packets are compared, so the expected bytes only match if the sent body is this same
    // default-level zlib output.
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData()),
              uLong(plain.size()), Z_DEFAULT_COMPRESSION);
    out.truncate(qsizetype(size));
    return out;
}

// 0x06, code, m + 2 low byte first, the m zlib bytes, their CRC low byte first.
QByteArray expectedBinary(std::uint8_t code, const QByteArray& payload)
{
    const QByteArray z = deflateDefault(payload);
    // The length field counts the zlib bytes plus the two CRC bytes: a 30-byte body gives 32, sent
    // as 0x20 0x00.
    const int length = int(z.size()) + 2;
    // The CRC covers only the zlib bytes, not the four head bytes.
    const std::uint16_t crc = referenceCrc(z);
    QByteArray p;
    p.append(char(0x06));
    p.append(char(code));
    p.append(char(length & 0xFF));
    p.append(char(length >> 8));
    p.append(z);
    p.append(char(crc & 0xFF));
    p.append(char(crc >> 8));
    return p;
}

QByteArray text(std::uint8_t code, const QByteArray& body)
{
    QByteArray p;
    p.append(char(0x07));
    p.append(char(code));
    // The length is a single byte, so this helper is only used with bodies of at most 255 bytes,
    // the largest the code accepts.
    p.append(char(body.size()));
    p.append(body);
    return p;
}

// The literal is split so that "\x06" ends its escape; "\x062" would be read as one hex escape.
const QByteArray kKeepAlive("\x07\x1d\x06" "2.209;", 9);

STOCK_NAME stock(const char* key, int kind, const char* code)
{
    // Zero-initialization leaves a final NUL that strncpy with size - 1 never overwrites, so every
    // field stays terminated.
    STOCK_NAME s{};
    std::strncpy(s.key, key, sizeof s.key - 1);
    std::strncpy(s.code, code, sizeof s.code - 1);
    std::strncpy(s.name, key, sizeof s.name - 1);
    s.kind = std::int16_t(kind);
    return s;
}

class CommandsTest : public ::testing::Test {
protected:
    CommandsTest()
    {
        commands.setSocket(&socket);
        // China mode is on for every fixture test.
        commands.setChinaMode(true);
    }
    QByteArray sent()
    {
        // Returns the unscrambled bytes written since the last call and clears them, so each check
        // sees only its own command.
        QByteArray out = unscrambledFromClient(socket.written);
        socket.written.clear();
        return out;
    }

    // The store is declared before commands, which keeps a reference to it, so it is built first.
    MarketStore store;
    FakeSocket socket;
    ClientCommands commands{store};
};

}  // namespace

TEST_F(CommandsTest, KeepAliveIsNineBytesAndScrambledOnTheWire)
{
    commands.sendKeepAlive();
    ASSERT_EQ(socket.written.size(), 9);
    // 0x07 -> (0x07 + 0x3B) ^ 0xC5 = 0x87, 0x1D -> 0x9D, 0x06 -> 0x84, ';' 0x3B -> 0x76 ^ 0xC5 = 0xB3.
    EXPECT_EQ(std::uint8_t(socket.written[0]), 0x87);
    EXPECT_EQ(std::uint8_t(socket.written[1]), 0x9D);
    EXPECT_EQ(std::uint8_t(socket.written[2]), 0x84);
    EXPECT_EQ(std::uint8_t(socket.written[8]), 0xB3);
    EXPECT_EQ(sent(), kKeepAlive);
}

TEST_F(CommandsTest, TextCommandsByTheirTables)
{
    const STOCK_NAME s = stock("SH600001", 1, "600001");
    struct Case {
        const char* what;
        std::function<bool()> send;
        QByteArray expected;  // empty: nothing is sent
    };
    const QList<Case> cases = {
        {"stock kind 0", [&] { return commands.requestForStock(s, 0, 2); }, text(proto::cmd::DailyBars, "1,600001;2;")},
        {"stock kind 3", [&] { return commands.requestForStock(s, 3, 4); }, text(proto::cmd::StockMessages, "1,600001;4;")},
        {"stock kind 4", [&] { return commands.requestForStock(s, 4, 0); }, text(proto::cmd::Ticks, "1,600001;0;")},
        {"stock kind 9", [&] { return commands.requestForStock(s, 9, 3); }, text(proto::cmd::SmallTickChart, "3;1,600001;")},
        {"stock kind 5 unknown", [&] { return commands.requestForStock(s, 5, 3); }, {}},
        {"text kind 0", [&] { return commands.requestWithText("abc", 0, 7, 1); }, text(proto::cmd::DailyBars, "abc;1;")},
        {"text kind 1", [&] { return commands.requestWithText("abc", 1, 7, 1); }, text(proto::cmd::MinuteBars, "abc;1;7;")},
        {"text kind 2", [&] { return commands.requestWithText("abc", 2, 8, 1); }, text(proto::cmd::MinuteBars, "abc;1;8;")},
        {"text kind 3", [&] { return commands.requestWithText("abc", 3, 7, 2); }, text(proto::cmd::StockMessages, "abc;2;")},
        {"text kind 4", [&] { return commands.requestWithText("abc", 4, 7, 2); }, text(proto::cmd::Ticks, "abc;2;")},
        {"text kind 5", [&] { return commands.requestWithText("abc", 5, 7, 2); }, text(proto::cmd::Quotes, "2;abc")},
        {"text kind 9", [&] { return commands.requestWithText("abc", 9, 7, 2); }, text(proto::cmd::SmallTickChart, "2;abc;")},
        {"text kind 11", [&] { return commands.requestWithText("abc", 11, 7, 2); }, text(proto::cmd::OlderDailyBars, "abc;2;")},
        {"text kind 15", [&] { return commands.requestWithText("1;1;600001;-1;500;", 15, 0, 4); },
         text(proto::cmd::Transactions, "4;1;1;600001;-1;500;;")},
        {"text kind 6 unknown", [&] { return commands.requestWithText("abc", 6, 7, 2); }, {}},
        {"clear content", [&] { return commands.sendClearContent(3); }, text(proto::cmd::ClearContent, "ClearContent;3;")},
        {"condition slot", [&] { return commands.sendConditionSlot(7, "c1>2"); }, text(proto::cmd::ConditionSave, "7;c1>2;")},
        {"condition 249 bytes", [&] { return commands.sendConditionSlot(1, QByteArray(249, 'x')); },
         text(proto::cmd::ConditionSave, "1;" + QByteArray(249, 'x') + ';')},
        {"condition 250 bytes", [&] { return commands.sendConditionSlot(1, QByteArray(250, 'x')); }, {}},
        {"text of 255 bytes", [&] { return commands.sendText(proto::cmd::DailyBars, QByteArray(255, 'a')); }, text(proto::cmd::DailyBars, QByteArray(255, 'a'))},
        {"text of 256 bytes", [&] { return commands.sendText(proto::cmd::DailyBars, QByteArray(256, 'a')); }, {}},
        {"window text too long", [&] { return commands.requestWithText(QByteArray(253, 'a'), 0, 0, 1); }, {}},
    };
    for (const Case& c : cases) {
        const bool ok = c.send();
        // A call reports success exactly when its case expects bytes on the wire.
        EXPECT_EQ(ok, !c.expected.isEmpty()) << c.what;
        EXPECT_EQ(sent(), c.expected) << c.what;
    }
}

TEST_F(CommandsTest, LoginIsPrecededByAKeepAliveAndRefusesSeparatorsInThePassword)
{
    QSignalSpy cell(&commands, &ClientCommands::statusCell);
    const QByteArray groups = "2.300;0,Mine,SH600001;";
    store.applyUserGroupSection(groups);
    ASSERT_STREQ(store.userGroup(0).name, "Mine");
    ASSERT_TRUE(commands.setCredentials("alice", "pw12"));
    ASSERT_TRUE(commands.sendLogin());
    // Sending the login clears the stored groups.
    EXPECT_STREQ(store.userGroup(0).name, "");  // the reply brings the groups again
    // A keep-alive goes first, then the login packet, whose body of 13 bytes is the 3-byte prefix
    // and "user,password".
    EXPECT_EQ(sent(), kKeepAlive + QByteArray("\x07\x18\x0d" "QVhalice,pw12", 16));
    ASSERT_EQ(cell.count(), 1);
    EXPECT_EQ(cell[0][0].toString(), QString::fromUtf8("权限检查中..."));

    // A password containing ',' or ';' is refused, with an error text that contains a fixed
    // substring.
    for (const QByteArray& bad : {QByteArray("a,b"), QByteArray("a;b"), QByteArray(";")}) {
        QString error;
        EXPECT_FALSE(commands.setCredentials("alice", bad, &error)) << bad.constData();
        EXPECT_TRUE(error.contains(QString::fromUtf8("密码"))) << error.toStdString();
    }
    QString error;
    // A user name with a comma, an empty user and an overlong pair are refused as well.
    EXPECT_FALSE(commands.setCredentials("al,ice", "pw", &error));
    EXPECT_FALSE(commands.setCredentials("", "pw", &error));
    EXPECT_FALSE(commands.setCredentials(QByteArray(200, 'u'), QByteArray(60, 'p'), &error));
    // The refused ones did not replace the stored credentials.
    EXPECT_EQ(commands.user(), QByteArray("alice"));
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(CommandsTest, DirectoryAndListsInTheirOrder)
{
    commands.sendDirectoryAndLists();
    // Nine text packets in a fixed order; the two select-stock requests differ only in their last
    // bytes.
    const QByteArray expected = text(proto::cmd::AllStock, "AllStock") + text(proto::cmd::BuySellOrSynthesis, "Request BS;") + text(proto::cmd::BuySellOrSynthesis, "Request Synthesis;") +
                                text(proto::cmd::FuturesIndex, "Request futures index;") + text(proto::cmd::GainMoney, "Request gain money list;") +
                                text(proto::cmd::GainPercent, "Request gain percent list;") + text(proto::cmd::RealtimeEnergy, "Request realtime energy;") +
                                text(proto::cmd::SelectStock, "Request select stock \xbd\x4c\xab\xe1;") +
                                text(proto::cmd::SelectStock, "Request select stock \xa7\x59\xae\xc9;");
    EXPECT_EQ(sent(), expected);
    EXPECT_TRUE(commands.sendListRequest(1));
    EXPECT_EQ(sent(), text(proto::cmd::BuySellOrSynthesis, "Request BS;"));
    // List number 9 has no request, so the call returns false.
    EXPECT_FALSE(commands.sendListRequest(9));
}

TEST_F(CommandsTest, BinaryPacketsCarryZlibBodyAndCrcLowByteFirst)
{
    const QByteArray block = QByteArray("condition slots and alerts ").repeated(40);
    ASSERT_TRUE(commands.sendUserBlock(block));
    const QByteArray got = sent();
    EXPECT_EQ(got, expectedBinary(proto::cmd::UserBlockUpload, block));
    // The length field is the compressed length + 2.
    const int length = std::uint8_t(got[2]) | std::uint8_t(got[3]) << 8;
    EXPECT_EQ(length, got.size() - 4);

    // Request kind 13: "tag;" and the rows, packed as binary 2.
    ASSERT_TRUE(commands.requestWithText("1,600001;1,600002;", 13, 0, 3));
    // The count argument is put in front of the rows as "3;" before compression.
    EXPECT_EQ(sent(), expectedBinary(proto::cmd::VisibleRows, "3;1,600001;1,600002;"));

    // The packet with its head and 12 bytes of room stays below 60000.
    EXPECT_TRUE(commands.sendUserBlock(QByteArray(59983, '\0')));
    EXPECT_EQ(sent(), expectedBinary(proto::cmd::UserBlockUpload, QByteArray(59983, '\0')));
    EXPECT_FALSE(commands.sendUserBlock(QByteArray(59984, '\0')));
    EXPECT_TRUE(sent().isEmpty());
}

TEST_F(CommandsTest, PostModePutsItsOwnHeadBeforeEveryPacket)
{
    const QByteArray head = "POST http://qva.velonquist.invalid:18543 HTTP/1.1\r\nUser-Agent: KRM/2.2\r\nAccept: */*\r\n"
                            "Proxy-Connection: Keep-Alive\r\nConnection: Keep-Alive\r\nPragma: no-cache\r\n\r\n ";
    // The head ends in a blank line and a space. The sent head instead ends after its last header
    // line and gains a Content-Length line and the blank line.
    commands.setPostHead(head);
    commands.sendKeepAlive();
    commands.sendClearContent(0);
    const QByteArray prefix = "POST http://qva.velonquist.invalid:18543 HTTP/1.1\r\nUser-Agent: KRM/2.2\r\nAccept: */*\r\n"
                              "Proxy-Connection: Keep-Alive\r\nConnection: Keep-Alive\r\nPragma: no-cache\r\n";
    // 9 is the keep-alive's length; only the packet bytes after the head are scrambled.
    QByteArray expected = prefix + "Content-Length: 9\r\n\r\n";
    expected += QByteArray("\x87\x9d\x84", 3);  // scrambled keep-alive head; the rest compared below
    const QByteArray& raw = socket.written;
    ASSERT_TRUE(raw.startsWith(expected));
    const qsizetype second = raw.indexOf("POST ", 1);
    // The second POST starts right after the 9 packet bytes of the first.
    ASSERT_EQ(second, expected.size() - 3 + 9);
    EXPECT_EQ(unscrambledFromClient(raw.mid(second - 9, 9)), kKeepAlive);
    // 22 is the length of "Content-Length: 18\r\n\r\n", and 18 is the 3 head bytes plus the
    // 15-byte body "ClearContent;0;".
    EXPECT_EQ(raw.mid(second, prefix.size() + 22), prefix + "Content-Length: 18\r\n\r\n");
    EXPECT_EQ(unscrambledFromClient(raw.mid(second + prefix.size() + 22)), text(proto::cmd::ClearContent, "ClearContent;0;"));
}

TEST_F(CommandsTest, NothingIsSentOfflineUnconnectedOrDuringAProxyHandshake)
{
    // Each of the three conditions is tried alone and then undone, so each refusal is due to that
    // condition only.
    commands.setOffline(true);
    EXPECT_FALSE(commands.sendClearContent(0));
    commands.setOffline(false);

    socket.connected = false;
    EXPECT_FALSE(commands.sendClearContent(0));
    socket.connected = true;

    ReceiveRing ring;
    C_READ_DATA reader(ring);
    commands.setReader(&reader);
    ProxyHandshake pending;
    pending.inUse = true;
    // inUse without done means the proxy handshake is still running, so commands must not be
    // written into it.
    reader.setProxyHandshake(pending);
    EXPECT_FALSE(commands.sendClearContent(0));
    EXPECT_TRUE(socket.written.isEmpty());
}

TEST_F(CommandsTest, AWriteTheSocketRefusesIsReported)
{
    struct RefusingSocket : FakeSocket {
        // A write result of -1 makes the send fail and emits sendFailed once.
        qint64 write(const char*, qint64) override { return -1; }
    } refusing;
    commands.setSocket(&refusing);
    QSignalSpy failed(&commands, &ClientCommands::sendFailed);
    EXPECT_FALSE(commands.sendClearContent(1));
    EXPECT_EQ(failed.count(), 1);
}

TEST_F(CommandsTest, KeepAliveCounterClosesAfterUnansweredKeepAlives)
{
    QSignalSpy expired(&commands, &ClientCommands::keepAliveExpired);
    // Right after connecting: the keep-alive of the login and the next one.
    commands.setKeepAliveCounter(ClientCommands::kKeepAliveConnected);
    // Starting from kKeepAliveConnected, the first keep-alive is allowed and the second closes the
    // socket, emits keepAliveExpired and resets the counter to five.
    commands.sendKeepAlive();
    EXPECT_EQ(socket.closes, 0);
    commands.sendKeepAlive();
    EXPECT_EQ(socket.closes, 1);
    EXPECT_EQ(expired.count(), 1);
    EXPECT_EQ(commands.keepAliveCounter(), 5);

    // An answer puts it back to five.
    socket.connected = true;
    commands.setKeepAliveCounter(ClientCommands::kKeepAliveConnected);
    commands.sendKeepAlive();
    // The answer resets the count, so four more unanswered keep-alives pass and the fifth closes.
    commands.keepAliveAnswered();
    for (int i = 0; i < 4; ++i)
        commands.sendKeepAlive();
    EXPECT_EQ(socket.closes, 1);
    commands.sendKeepAlive();
    EXPECT_EQ(socket.closes, 2);

    // Without a connection nothing is sent and the counter stays at five.
    socket.written.clear();
    commands.setKeepAliveCounter(1);
    // Without a connection, nothing is written and nothing is closed, but the counter is still
    // reset to five.
    commands.sendKeepAlive();
    EXPECT_EQ(commands.keepAliveCounter(), 5);
    EXPECT_TRUE(socket.written.isEmpty());
    EXPECT_EQ(socket.closes, 2);
}

TEST_F(CommandsTest, GroupUploadRebuildsTheSlotsAndListsTheKnownKeys)
{
    const QByteArray directory = "SH600001,Alpha,1,0,2.SH600002,Beta,1,0,2.";
    ASSERT_TRUE(store.loadDirectoryType3(directory));

    QList<STOCK_NAME> edited = {stock("SH600002", 1, "600002"), stock("", 0, ""), stock("------", 0, ""),
                                stock("SZ000009", 1, "000009"), stock("SH600001", 1, "600001")};
    // Empty keys and "------" entries are dropped and the order of the others is kept; the slots
    // up to the twentieth are filled with "------".
    const std::optional<USER_GROUP> group = ClientCommands::rebuildGroup("Mine", edited);
    ASSERT_TRUE(group);
    EXPECT_STREQ(group->stocks[0].key, "SH600002");
    EXPECT_STREQ(group->stocks[1].key, "SZ000009");
    EXPECT_STREQ(group->stocks[2].key, "SH600001");
    EXPECT_STREQ(group->stocks[3].key, "------");
    EXPECT_STREQ(group->stocks[19].name, "------");

    QSignalSpy uploaded(&commands, &ClientCommands::groupUploaded);
    ASSERT_TRUE(commands.sendGroupUpload(4, *group));
    // The key not in the directory is left out; the last "," becomes ";".
    EXPECT_EQ(sent(), text(proto::cmd::GroupUpload, "4;Mine;SH600002,SH600001;"));
    EXPECT_EQ(uploaded.count(), 1);
    // The store keeps the edited group, its slots resolved against the directory.
    EXPECT_STREQ(store.userGroup(4).name, "Mine");
    EXPECT_STREQ(store.userGroup(4).stocks[0].key, "SH600002");
    // The stored slot takes its name from the directory entry, not from the edited stock.
    EXPECT_STREQ(store.userGroup(4).stocks[0].name, "Beta");

    const std::optional<USER_GROUP> empty = ClientCommands::rebuildGroup("Empty", {});
    ASSERT_TRUE(empty);
    ASSERT_TRUE(commands.sendGroupUpload(0, *empty));
    EXPECT_EQ(sent(), text(proto::cmd::GroupUpload, "0;Empty;;"));

    // Twenty stocks fit a group and twenty-one do not; group index 10 is refused.
    EXPECT_FALSE(ClientCommands::rebuildGroup("Big", QList<STOCK_NAME>(21, stock("SH600001", 1, "600001"))));
    EXPECT_TRUE(ClientCommands::rebuildGroup("Full", QList<STOCK_NAME>(20, stock("SH600001", 1, "600001"))));
    EXPECT_FALSE(commands.sendGroupUpload(10, *empty));
}

TEST_F(CommandsTest, AGroupEditedWhileTheLinkIsDownIsKeptAndSentAfterTheNextLogin)
{
    ASSERT_TRUE(store.loadDirectoryType3("SH600001,Alpha,1,0,2.SH600002,Beta,1,0,2."));
    QList<STOCK_NAME> edited = {stock("SH600002", 1, "600002"), stock("SH600001", 1, "600001")};
    const std::optional<USER_GROUP> group = ClientCommands::rebuildGroup("Mine", edited);
    ASSERT_TRUE(group);
    QSignalSpy changed(&commands, &ClientCommands::groupUploaded);

    socket.connected = false;
    // Unconnected, the upload fails, but the store is still updated, groupUploaded is emitted and
    // the group is kept pending.
    EXPECT_FALSE(commands.sendGroupUpload(4, *group));
    EXPECT_TRUE(socket.written.isEmpty());
    // The edit is in the store and the windows hear of it.
    EXPECT_STREQ(store.userGroup(4).name, "Mine");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(commands.hasPendingGroups());

    // The next login brings the server's old copy; the edit wins and goes out.
    socket.connected = true;
    const std::optional<USER_GROUP> old = ClientCommands::rebuildGroup("Old", {});
    // This stands in for the server's older copy arriving with the next login.
    store.setUserGroup(4, *old);
    // Sending the directory request puts the pending edit back over the old copy and uploads it,
    // which clears the pending state.
    commands.sendDirectoryAndLists();
    EXPECT_STREQ(store.userGroup(4).name, "Mine");
    EXPECT_TRUE(sent().contains(text(proto::cmd::GroupUpload, "4;Mine;SH600002,SH600001;")));
    EXPECT_FALSE(commands.hasPendingGroups());
}

TEST_F(CommandsTest, ConditionsAndAlertsEditedWhileTheLinkIsDownWinOverTheNextLoginsBlock)
{
    socket.connected = false;
    EXPECT_FALSE(commands.sendConditionSlot(3, "(C0>C1)"));
    const QByteArray alertArea(UserBlock::kAlertTableSize, 'a');
    // This overload also carries an alert area that goes into the stored block at
    // kAlertTableOffset.
    EXPECT_FALSE(commands.sendUserBlock("1600000,13,12.5,0;", alertArea, UserBlock::kAlertTableOffset));
    EXPECT_TRUE(socket.written.isEmpty());
    EXPECT_TRUE(commands.hasPendingBlockEdits());

    // The next login sends both after the directory request ...
    socket.connected = true;
    commands.sendDirectoryAndLists();
    const QByteArray wire = sent();
    // Both kept edits go out after the directory request.
    EXPECT_TRUE(wire.contains(text(proto::cmd::ConditionSave, "3;(C0>C1);")));
    EXPECT_TRUE(wire.contains(expectedBinary(proto::cmd::UserBlockUpload, "1600000,13,12.5,0;")));
    // ... and the block that login brings, made by the server before it had them,
    // carries them when it is handed on.
    QByteArray block(UserBlock::kSize, 'x');
    // Condition slot 3 is written at 3 * kConditionSlotSize, ending in a NUL, and the alert area
    // at its offset; slot 2 keeps the server's bytes.
    commands.overlayUserBlock(block);
    EXPECT_EQ(block.mid(3 * UserBlock::kConditionSlotSize, 8), QByteArray("(C0>C1)\0", 8));
    EXPECT_EQ(block.mid(2 * UserBlock::kConditionSlotSize, 4), "xxxx");
    EXPECT_EQ(block.mid(UserBlock::kAlertTableOffset), alertArea);
    // A single overlay uses up the pending edits, so the next block passes through unchanged.
    EXPECT_FALSE(commands.hasPendingBlockEdits());
    // A later block is the server's own again.
    QByteArray later(UserBlock::kSize, 'y');
    commands.overlayUserBlock(later);
    EXPECT_EQ(later, QByteArray(UserBlock::kSize, 'y'));
    // Edited while connected: sent at once, nothing kept.
    EXPECT_TRUE(commands.sendConditionSlot(1, "(B0)"));
    EXPECT_FALSE(commands.hasPendingBlockEdits());
}

TEST(UserBlockOverlay, AShortBlockIsLeftAloneAndTheEditsWaitForAWholeOne)
{
    // A short block is left alone (and ignored by its readers).
    MarketStore store;
    ClientCommands commands(store);
    FakeSocket socket;
    socket.connected = false;
    commands.setSocket(&socket);
    commands.sendConditionSlot(0, "(h0)");
    QByteArray shortBlock(100, 'z');
    // A 100-byte block is not written to, and the pending edits stay for the next block that is
    // long enough.
    commands.overlayUserBlock(shortBlock);
    EXPECT_EQ(shortBlock, QByteArray(100, 'z'));
    EXPECT_TRUE(commands.hasPendingBlockEdits());
}

// Accounts: name rules, the alert-table upload, file names from user names, and the
// account files written and read back.

#include "server/Accounts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using demo::Account;
using demo::AccountStore;

namespace {

// User names are accepted from 1 to 32 bytes, bytes above 0x7f included, while comma, semicolon,
// space, tab, NUL and DEL are refused; passwords may hold comma, semicolon and space but not a
// newline, and 65 bytes is too long.
TEST(Accounts, NameAndPasswordRules)
{
    struct Case { QByteArray user; bool ok; };
    const Case users[] = {
        {"demo", true}, {"a", true}, {QByteArray(32, 'u'), true}, {QByteArray::fromHex("cab9d3c3"), true},
        {"", false}, {QByteArray(33, 'u'), false}, {"a,b", false}, {"a;b", false}, {"a b", false},
        {"a\tb", false}, {QByteArray("a\0b", 3), false}, {"\x7f", false},
    };
    for (const Case& c : users)
        EXPECT_EQ(demo::wellFormedUser(c.user), c.ok) << c.user.toHex().constData();
    EXPECT_TRUE(demo::wellFormedPassword("p,w;x y"));
    EXPECT_FALSE(demo::wellFormedPassword(""));
    EXPECT_FALSE(demo::wellFormedPassword(QByteArray(65, 'p')));
    EXPECT_FALSE(demo::wellFormedPassword("p\nw"));
}

TEST(Accounts, AlertTableUpload)
{
    QList<QByteArray> rejected;
    // Records are split on ';' and hold key, bits, upper and lower. Ten pieces here give three
    // records and six rejections, so one piece is counted as neither.
    const QList<demo::AlertRecord> r = demo::parseAlertTable(
        "1600000,12,0,0;Q000001,3,99.5,1.25;;bad;1600001,x,0,0;1600002,4,1.2.3,0;"
        "0123456789ABCDEF,1,0,0;1600003,256,0,0;1600004,1,1234567890,0;1600005,8,7,7",
        &rejected);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].key, QByteArray("1600000"));
    EXPECT_EQ(r[0].bits, 12);
    EXPECT_EQ(r[1].upper, QByteArray("99.5"));
    EXPECT_EQ(r[1].lower, QByteArray("1.25"));
    EXPECT_EQ(r[2].key, QByteArray("1600005"));  // the last record needs no ';'
    // Each refused piece is appended to the list passed in, beside the records kept.
    EXPECT_EQ(rejected.size(), 6);
    // At most fifty records.
    QByteArray many;
    for (int i = 0; i < 60; ++i)
        many += "1600000,1,1,0;";
    // Sixty well-formed records go in and only the first fifty come back.
    EXPECT_EQ(demo::parseAlertTable(many).size(), 50);
}

// Letters, digits, '-' and '_' stay as they are; every other byte, '.', '/' and '\\' included,
// becomes '%' and two upper-case hex digits, so no stem can be "..".
TEST(Accounts, FileStemsNeverLeaveTheFolder)
{
    struct Case { QByteArray user; const char* stem; };
    const Case cases[] = {
        {"demo", "demo"}, {"A-b_9", "A-b_9"}, {"a.b", "a%2Eb"}, {"../x", "%2E%2E%2Fx"}, {"..\\x", "%2E%2E%5Cx"},
        {QByteArray::fromHex("cab9"), "%CA%B9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountStore::fileStem(c.user), QString::fromLatin1(c.stem));
    AccountStore store(QStringLiteral("/data"));
    // The path is the root, then "accounts", then the stem plus ".json".
    EXPECT_EQ(store.filePath("../x"), QStringLiteral("/data/accounts/%2E%2E%2Fx.json"));
    // A store built with no root gives an empty path rather than a relative one.
    EXPECT_TRUE(AccountStore().filePath("demo").isEmpty());
}

TEST(Accounts, SavedAccountsComeBackExactly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray user = QByteArray::fromHex("cab9d3c3") + "7";
    {
        AccountStore store(dir.path());
        // account() hands back a reference to a fresh account when none is known yet, so
        // groupsStored starts false.
        Account& a = store.account(user);
        EXPECT_FALSE(a.groupsStored);
        a.groupsStored = true;
        a.groups[2] = {QByteArray::fromHex("d7d4d1a1"), {"1600000", "Q000001"}};
        a.setCondition(9, "(C0>C1)");
        a.setAlerts({{"1600000", "10.5", "9", 3}});
        ASSERT_TRUE(store.save(a));
        EXPECT_TRUE(QFile::exists(store.filePath(user)));
    }
    // A second store on the same folder has nothing in memory and must read the file that save()
    // wrote.
    AccountStore again(dir.path());
    const Account& b = again.account(user);
    EXPECT_TRUE(b.groupsStored);
    EXPECT_EQ(b.groups[2].name, QByteArray::fromHex("d7d4d1a1"));
    EXPECT_EQ(b.groups[2].keys, (QList<QByteArray>{"1600000", "Q000001"}));
    EXPECT_EQ(b.condition(9), QByteArray("(C0>C1)"));
    ASSERT_EQ(b.alerts().size(), 1);
    EXPECT_EQ(b.alerts()[0].upper, QByteArray("10.5"));
    EXPECT_EQ(b.alerts()[0].bits, 3);
    // No temporary file is left behind by the atomic write.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("accounts"))).entryList(QDir::Files).size(), 1);
}

TEST(Accounts, DamagedOrForeignFilesGiveAFreshAccount)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AccountStore writer(dir.path());
    Account other;
    other.user = "other";
    other.groupsStored = true;
    ASSERT_TRUE(writer.save(other));
    // The folder is made here as well, so the hand-written file below has somewhere to go.
    QDir().mkpath(dir.filePath(QStringLiteral("accounts")));
    // "mallory.json" holding another user's data, and a file that is not JSON.
    QFile::copy(writer.filePath("other"), writer.filePath("mallory"));
    QFile broken(writer.filePath("broken"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"format\":1,\"user\":");
    broken.close();

    AccountStore reader(dir.path());
    // The copied file holds the user "other", so loading it as "mallory" gives a fresh account
    // instead of someone else's data.
    EXPECT_FALSE(reader.account("mallory").groupsStored);
    EXPECT_FALSE(reader.account("broken").groupsStored);
    EXPECT_TRUE(reader.account("other").groupsStored);
    // A fresh account from a damaged file still has a block of the full size.
    EXPECT_EQ(reader.account("broken").block.size(), demo::kUserBlockSize);

    // Group names read from a file are cut to whole characters and lose separators.
    Account a;
    a.user = "cut";
    a.groups[0].name = QByteArray(22, 'n') + QByteArray::fromHex("cab9");  // 24 bytes, a character across 23
    // toJson and fromJson are tried directly, without touching disk.
    const std::optional<Account> back = AccountStore::fromJson(AccountStore::toJson(a));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->groups[0].name, QByteArray(22, 'n'));
}

TEST(Accounts, CutWhole)
{
    // A limit of 4 keeps 3 bytes, because the fourth byte starts a two-byte character that would
    // be split.
    EXPECT_EQ(demo::cutWhole(QByteArray::fromHex("41cab9d3c3"), 4), QByteArray::fromHex("41cab9"));
    EXPECT_EQ(demo::cutWhole(QByteArray::fromHex("41cab9d3c3"), 5), QByteArray::fromHex("41cab9d3c3"));
    EXPECT_EQ(demo::cutWhole(QByteArray::fromHex("cab9d3"), 3), QByteArray::fromHex("cab9"));  // a dangling lead byte goes
}

}  // namespace

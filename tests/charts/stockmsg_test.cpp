// The stock message page: the server's text into fields, the data file, the sheet.

#include "chart_environment.h"

#include "charts/StockMsg.h"
#include "foundation/Protocol.h"
#include "server/Payloads.h"
#include "server/Market.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "market/MarketStore.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace {

// Close to `want` (text drawn nearby may tint a pixel slightly).
bool near(const QColor& got, const QColor& want)
{
    return std::abs(got.red() - want.red()) < 40 && std::abs(got.green() - want.green()) < 40 &&
           std::abs(got.blue() - want.blue()) < 40;
}

class StockMsgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        QByteArray records;
        for (int i = 0; i < 3; ++i)
            records += "1,1,0,2," + QByteArray::number(600000 + i) + ",Stock" + QByteArray::number(i) + '\x01';
        store.setChinaMode(true);
        store.loadDirectoryPart(237, "3,1,0," + records);
        key = fixedField(store.findByKindCode(1, "600000")->key);
        ASSERT_FALSE(key.isEmpty());
        ASSERT_TRUE(work.isValid());
    }
    // "key;name;" and the fields, each ";"-terminated.
    QByteArray payload(const QByteArray& k, const QList<QByteArray>& fields) const
    {
        QByteArray p = k + ";Name;";
        for (const QByteArray& f : fields)
            p += f + ';';
        return p;
    }

    MarketStore store;
    QByteArray key;
    QTemporaryDir work;
};

TEST_F(StockMsgTest, PayloadFieldsLandInOrderAndLaterFieldsKeepTheirTexts)
{
    C_STOCK_MSG msg(&store, true);
    QList<QByteArray> all;
    for (int i = 0; i < 17; ++i)
        all << "f" + QByteArray::number(i);
    ASSERT_TRUE(msg.takeMessage(payload(key, all), key));
    EXPECT_EQ(msg.name(), "Name");
    for (int i = 0; i < C_STOCK_MSG::kFieldCount; ++i)
        EXPECT_EQ(msg.field(i), "f" + QByteArray::number(i)) << i;   // the first 15 of 17

    // Ending right after the name empties field 0 only.
    ASSERT_TRUE(msg.takeMessage(key + ";Name;", key));
    EXPECT_EQ(msg.field(0), "");
    EXPECT_EQ(msg.field(1), "f1");
    EXPECT_EQ(msg.field(14), "f14");
    // Two fields: 0 and 1 replaced, 2 on keep theirs.
    ASSERT_TRUE(msg.takeMessage(payload(key, {"a", "b"}), key));
    EXPECT_EQ(msg.field(0), "a");
    EXPECT_EQ(msg.field(1), "b");
    EXPECT_EQ(msg.field(2), "f2");
}

TEST_F(StockMsgTest, MalformedPayloadsAreIgnored)
{
    struct Case {
        const char* name;
        QByteArray payload;
        QByteArray windowKey;
    };
    const QByteArray fourteen(14, 'A');
    const Case cases[] = {
        {"no separator", "1600000", {}},
        {"key of 15 characters", QByteArray(15, 'A') + ";N;x;", {}},
        {"key not in the directory", fourteen + ";N;x;", {}},
        {"another stock's key", payload(key, {"x"}), "1600001"},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        C_STOCK_MSG msg(&store, true);
        EXPECT_FALSE(msg.takeMessage(c.payload, c.windowKey)) << c.name;
        EXPECT_EQ(msg.field(0), "") << c.name;
    }
    // A key of 14 characters passes the length check (it is then looked up).
    C_STOCK_MSG msg(&store, true);
    msg.takeMessage(fourteen + ";N;x;", {});
    EXPECT_EQ(msg.key(), fourteen);
}

TEST_F(StockMsgTest, LongTextsAreCutAtACharacterBoundary)
{
    C_STOCK_MSG msg(&store, true);
    // 150 GB characters (300 bytes) after one ASCII byte: cut to 199 bytes, whole characters.
    QByteArray text = "x";
    for (int i = 0; i < 150; ++i)
        text += "\xB6\xE0";
    ASSERT_TRUE(msg.takeMessage(payload(key, {text}), key));
    EXPECT_EQ(msg.field(0).size(), 199);
    EXPECT_EQ(msg.field(0), text.left(199));
}

TEST_F(StockMsgTest, DataFileRoundTripAndVersionCheck)
{
    C_STOCK_MSG msg(&store, true);
    msg.setDataSaving(true, work.path());
    QList<QByteArray> all;
    for (int i = 0; i < 15; ++i)
        all << "t" + QByteArray::number(i);
    ASSERT_TRUE(msg.takeMessage(payload(key, all), key));
    const QString path = C_STOCK_MSG::filePath(work.path(), key);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    ASSERT_EQ(bytes.size(), 3008);
    double version;
    const quint64 bits = qFromLittleEndian<quint64>(bytes.constData());
    std::memcpy(&version, &bits, sizeof version);
    EXPECT_EQ(version, 1.01);
    EXPECT_EQ(QByteArray(bytes.constData() + 8 + 14 * 200), "t14");   // field 14 kept

    C_STOCK_MSG offline(&store, true);
    offline.setDataSaving(false, work.path());
    offline.resize(QSize(600, 400));
    offline.load(key);
    EXPECT_EQ(offline.field(14), "t14");
    EXPECT_EQ(offline.field(3), "t3");

    // Version 1.00: the texts stay empty, the title comes from the directory entry.
    QByteArray old = bytes;
    const double v100 = 1.00;
    quint64 b100;
    std::memcpy(&b100, &v100, sizeof b100);
    qToLittleEndian(b100, old.data());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(old);
    f.close();
    C_STOCK_MSG stale(&store, true);
    stale.setDataSaving(false, work.path());
    stale.resize(QSize(600, 400));
    stale.load(key);
    EXPECT_EQ(stale.field(3), "");
    EXPECT_TRUE(stale.title().contains(QStringLiteral("600000")));
    EXPECT_TRUE(stale.title().contains(QStringLiteral("Stock0")));
}

TEST_F(StockMsgTest, WrappedRowsNeverSplitADoubleByteCharacter)
{
    struct Case {
        const char* name;
        QByteArray text;
        int perRow;
        QList<QByteArray> rows;
    };
    const QByteArray han = "\xB6\xE0";   // one GB character
    const Case cases[] = {
        {"ascii", "abcdefg", 3, {"abc", "def", "g"}},
        {"lead byte at a row's end moves down", "ab" + han + "c", 3, {"ab", han + "c"}},
        {"pairs counted from the row's start", han + "a" + han, 3, {han + "a", han}},
        {"one row needs no shift", "a" + han, 3, {"a" + han}},
        {"too narrow", "abc", 2, {}},
        {"too wide", "abc", 200, {}},
        {"empty", "", 10, {}},
    };
    for (const Case& c : cases) {
        const QList<QByteArray> rows = C_STOCK_MSG::wrapRows(c.text, c.perRow);
        EXPECT_EQ(rows, c.rows) << c.name;
        if (!rows.isEmpty())
            EXPECT_EQ(rows.join(), c.text) << c.name;   // nothing lost
    }
}

TEST_F(StockMsgTest, SheetDrawsHeadingsAndRowsAtTheirPlaces)
{
    C_STOCK_MSG msg(&store, true);
    msg.setFontSize(12);
    msg.resize(QSize(500, 420));
    ASSERT_TRUE(msg.takeMessage(payload(key, {"buy", "long", "strong"}), key));
    const QImage& img = msg.image();
    ASSERT_EQ(img.size(), QSize(500, 420));
    // Row height from the regular font at size - 1; the first heading bar at h + 2.
    QFont f;
    f.setFamilies(CodePage::programFont(true).families);
    f.setPointSize(11);
    const int h = QFontMetrics(f).height() + 3;
    const int y = h + 2;
    EXPECT_TRUE(near(img.pixelColor(2, y + 2), QColor(255, 0, 0)));   // first heading bar, red
    // Below it the three rows of section 1, then the second red heading.
    EXPECT_FALSE(near(img.pixelColor(2, y + h + 2), QColor(255, 0, 0)));
    EXPECT_TRUE(near(img.pixelColor(2, y + 4 * h + 2), QColor(255, 0, 0)));
    // Third section in teal, after four more rows.
    EXPECT_TRUE(near(img.pixelColor(2, y + 9 * h + 2), QColor(0, 128, 128)));

    // A sheet too narrow for three characters a row keeps one row per item.
    C_STOCK_MSG narrow(&store, true);
    narrow.setFontSize(12);
    narrow.resize(QSize(12, 420));
    ASSERT_TRUE(narrow.takeMessage(payload(key, {"buy"}), key));
    EXPECT_TRUE(near(narrow.image().pixelColor(2, y + 4 * h + 2), QColor(255, 0, 0)));
}

// In Taiwan mode the title carries the label of the entry's market (市 listed, 櫃 over
// the counter), and the headings follow the script the labels and rows are shown in.
TEST(StockMsgTaiwan, TitleLabelsTheMarketAndThePageKeepsOneScript)
{
    struct Case {
        const char* name;
        QLocale system;
        QString otcTitle, listedTitle, heading;
    };
    const Case cases[] = {
        {"traditional system", QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan), QString::fromUtf8("(櫃)"),
         QString::fromUtf8("(市)"), QString::fromUtf8("參考解盤")},
        {"simplified system", QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China), QString::fromUtf8("(柜)"),
         QString::fromUtf8("(市)"), QString::fromUtf8("参考解盘")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodePage::init({QStringLiteral("TAIWAN")}, c.system);
        demo::Market::Config config;
        config.mode = demo::MarketMode::Taiwan;
        config.sessionDate = QDate(2024, 6, 12);
        config.historyDays = 5;
        const demo::Market market(config);
        MarketStore store;
        store.setChinaMode(false);
        for (const QByteArray& part : demo::payload::directoryParts(market))
            store.loadDirectoryPart(proto::msg::Directory, part);
        ASSERT_TRUE(store.directoryLoaded());
        int seen = 0;
        for (int i = 0; i < market.count(); ++i) {
            const STOCK_NAME* e = store.findExactKey(market.stock(i).key.constData());
            if (!e || (e->kind != 96 && e->kind != 128))
                continue;
            const QByteArray key = fixedField(e->key);
            C_STOCK_MSG msg(&store, false);
            ASSERT_TRUE(msg.takeMessage(key + ";Name;a;b;c;", key));
            EXPECT_TRUE(msg.title().startsWith(e->kind == 128 ? c.otcTitle : c.listedTitle)) << msg.title().toStdString();
            EXPECT_EQ(msg.headingText(0), c.heading);
            seen |= e->kind == 128 ? 2 : 1;
            if (seen == 3)
                break;
        }
        EXPECT_EQ(seen, 3);
    }
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
}

}  // namespace

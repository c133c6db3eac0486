// The stock picker's search: buckets and their order (code end, code beginning, pinyin
// initials, name part), the special entries, and the picker window's keys.

#include "userstocks/StockSearch.h"
#include "userstocks/ui/StockPicker.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include "widget_application.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

using userstocks::searchStocks;

namespace {

// Kind 1 sub-kind 1 is Shanghai ("1"), kind 2 sub-kind 1 Shenzhen ("Q").
STOCK_NAME entry(const char* key, const char* name, int kind, int subKind = 1)
{
    STOCK_NAME s{};
    market::copyField(s.key, QByteArray(key));
    market::copyField(s.code, QByteArray(key + 1));
    market::copyField(s.name, CodePage::encodeGb(QString::fromUtf8(name)));
    s.kind = int16_t(kind);
    s.subKind = uint8_t(subKind);
    return s;
}

class StockSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureWidgetApplication("userstocks_test");
        CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
        dir = {
            entry("1600000", "浦发银行", 1),
            entry("1601600", "中国铝业", 1),
            entry("Q000600", "建投能源", 2),
            entry("1600600", "青岛啤酒", 1),
            entry("Q000001", "平安银行", 2),
            entry("1601318", "中国平安", 1),
            entry("Q000100", "TCL集团", 2),
            entry("Q150600", "某某基金", 2, 6),   // sub-kind 6: never by the code's end
        };
    }
    QList<QByteArray> keys(const QByteArray& typed) const
    {
        QList<QByteArray> out;
        for (const userstocks::SearchHit& h : searchStocks(typed, dir.data(), int(dir.size()), true, true))
            out << (h.stock.key[0] ? fixedField(h.stock.key) : "#" + fixedField(h.stock.code));
        return out;
    }
    std::vector<STOCK_NAME> dir;
};

TEST_F(StockSearch, TypedTextsPickTheseEntriesInThisOrder)
{
    const QByteArray gbPingAn = CodePage::encodeGb(QString::fromUtf8("平安"));
    const struct {
        QByteArray typed;
        QList<QByteArray> expected;
    } cases[] = {
        // Code ends in 600 (the Shanghai 600 run, other Shanghai "60", then Shenzhen),
        // then codes beginning with 600.
        {"600", {"1600600", "1601600", "Q000600", "1600000"}},
        {" 6 0 0 ", {"1600600", "1601600", "Q000600", "1600000"}},
        // Longer than three and beginning with 0: by code, Shanghai last.
        {"0600", {"Q000600", "1600600"}},
        // Pinyin initials, also after a literal beginning, in any case.
        {"ZGPA", {"1601318"}},
        {"zg", {"1601600", "1601318"}},
        {"TCLJ", {"Q000100"}},
        {"QDPJ", {"1600600"}},
        // A part of the name.
        {gbPingAn, {"Q000001", "1601318"}},
        // One digit 2..8: the special entries with that first digit first.
        {"2", {"#20", "#21", "#22", "#23", "#24", "#25", "#26", "#27", "#28", "#29"}},
        {"71", {"#71"}},
        // Nothing typed lists the whole directory; more than 15 bytes lists nothing.
        {"", {"1600000", "1601600", "Q000600", "1600600", "Q000001", "1601318", "Q000100", "Q150600"}},
        {"6000000000000000", {}},
        {"XYZ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keys(c.typed), c.expected) << c.typed.constData();
}

TEST_F(StockSearch, InitialsComeFromThePinyinOrderOfTheTables)
{
    auto initials = [](const char* ch) {
        const QByteArray gb = CodePage::encodeGb(QString::fromUtf8(ch));
        return userstocks::phoneticInitials(uint16_t(uint8_t(gb[0]) << 8 | uint8_t(gb[1])), false);
    };
    EXPECT_EQ(initials("啊"), "A");
    EXPECT_EQ(initials("芭"), "B");
    EXPECT_EQ(initials("匝"), "Z");
    EXPECT_EQ(initials("锕"), "A");    // level 2
    EXPECT_EQ(initials("吖"), "Y");    // level 2, read ya
    EXPECT_EQ(initials("重"), "CZ");   // two readings
    EXPECT_EQ(initials("乐"), "LY");
    // I, U and V match as Y; "*" matches a symbol only.
    const QByteArray yin = CodePage::encodeGb(QString::fromUtf8("银"));
    EXPECT_TRUE(userstocks::phoneticMatch("I", yin, false));
    EXPECT_TRUE(userstocks::phoneticMatch("V", yin, false));
    EXPECT_TRUE(userstocks::phoneticMatch("*", CodePage::encodeGb(QString::fromUtf8("、")), false));
    EXPECT_FALSE(userstocks::phoneticMatch("*", yin, false));
    // A name shorter than the text never matches.
    EXPECT_FALSE(userstocks::phoneticMatch("YY", yin, false));
    // Big5 names use the same letters.
    const QByteArray big5 = CodePage::encodeBig5(QString::fromUtf8("中國"));
    EXPECT_TRUE(userstocks::phoneticMatch("ZG", big5, true));
}

TEST_F(StockSearch, PickerKeysMoveTheSelectionAndEnterReportsACopy)
{
    TDlgUserSelectStock picker;
    std::vector<STOCK_NAME> got;
    QObject owner;
    picker.openFor(&owner, dir, [&](const STOCK_NAME& s) { got.push_back(s); });
    picker.showPicker(QStringLiteral("6"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.editField()->text(), QStringLiteral("6"));
    QTest::keyClicks(picker.editField(), QStringLiteral("00"));
    ASSERT_EQ(picker.listBox()->count(), 4);
    EXPECT_EQ(picker.listBox()->currentRow(), 0);
    QTest::keyClick(picker.editField(), Qt::Key_Down);
    QTest::keyClick(picker.editField(), Qt::Key_Down);
    EXPECT_EQ(picker.listBox()->currentRow(), 2);
    QTest::keyClick(picker.editField(), Qt::Key_Return);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(fixedField(got[0].key), "Q000600");
    EXPECT_FALSE(picker.isVisible());
    // The answer is a copy: a later search does not change it.
    picker.setSearchText(QStringLiteral("ZG"));
    picker.runSearch();
    EXPECT_EQ(fixedField(got[0].key), "Q000600");
    // Escape hides without an answer; the owner gone, nothing is reported.
    picker.showPicker();
    QTest::keyClick(picker.editField(), Qt::Key_Escape);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(got.size(), 1u);
}

TEST(StockPickerTaiwan, CaptionHintsTheZhuyinOfTheLastLetter)
{
    ensureWidgetApplication("userstocks_test");
    CodePage::init({QStringLiteral("TAIWAN")}, QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan));
    TDlgUserSelectStock picker;
    picker.openFor(&picker, std::vector<STOCK_NAME>{}, {});
    picker.showPicker();
    QTest::keyClicks(picker.editField(), QStringLiteral("b"));
    EXPECT_EQ(picker.windowTitle(), QString::fromUtf8("股名表(ㄅ)"));
    QTest::keyClicks(picker.editField(), QStringLiteral("1"));
    EXPECT_EQ(picker.windowTitle(), QString::fromUtf8("股名表"));
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
}

}  // namespace

/*
 * Reads and writes the "QuoteItem" text that maps display columns to data columns, supplies the
 * column captions of the settings page for each mode, and keeps the process-wide switches and
 * column map. load() and save() open the given registry key and move the four switches and the
 * column map between it and the single instance. The text written by quoteItemsText() is the same
 * format applyQuoteItems() reads back, trailing comma included.
 */
#include "userstocks/UserSettings.h"

#include "foundation/Register.h"

#include <QStringList>

#include <vector>

namespace userstocks {

// Part i of the comma-split text becomes the entry for display column i + 1, and the whole list is
// handed to the map in one setEntries() call.
bool applyQuoteItems(QByteArrayView text, QuoteColumnMap* map)
{
    if (text.size() > kQuoteItemTextMax)
        return false;
    std::vector<int> entries;
    const QList<QByteArray> parts = text.toByteArray().split(',');
    for (const QByteArray& part : parts) {
        // Parts beyond the last display column are ignored.
        if (int(entries.size()) == kQuoteDisplayColumns - 1)
            break;
        bool ok = false;
        // Example: "3,x,5," gives 3, then the current data column of display column 2, then 5. The
        // empty part after the last comma adds nothing.
        const int n = part.trimmed().toInt(&ok);
        if (part.trimmed().isEmpty() && &part == &parts.last())
            break;   // the text ends with ","
        // A bad or out-of-range number keeps the column as it is.
        entries.push_back(ok && n >= 0 && n < kQuoteDataColumns ? n : map->dataColumn(int(entries.size()) + 1));
    }
    map->setEntries(entries);
    return true;
}

QByteArray quoteItemsText(const QuoteColumnMap& map)
{
    QByteArray out;
    // Each number is followed by a comma, so the text ends with one, which applyQuoteItems() drops
    // when it reads the text back.
    for (int i = 1; i < kQuoteDisplayColumns; ++i)
        out += QByteArray::number(map.dataColumn(i)) + ',';
    return out;
}

QStringList quoteItemNames(bool chinaMode)
{
    // The leading blanks of each caption are kept, because split() does not trim.
    if (chinaMode)
        return QString::fromUtf8("  现价,  涨跌,  现量, 成交量,  最高,  最低,  开盘,  昨收,  买一,  卖一,  金额, 买一量,  买二, 买二量,"
                                 "  买三, 买三量,  买四, 买四量,  买五, 买五量, 卖一量,  卖二, 卖二量,  卖三, 卖三量,  卖四, 卖四量,"
                                 " 卖五, 卖五量, 未平仓,  均价, 总买量, 总卖量,  涨停,  跌停,  代号")
            .split(QLatin1Char(','));
    return QString::fromUtf8("  現價,  漲跌,  現量, 成交量,  最高,  最低,  開盤,  昨收,  買一,  賣一,  金額, 買一量,  買二, 買二量,"
                             "  買三, 買三量,  買四, 買四量,  買五, 買五量, 賣一量,  賣二, 賣二量,  賣三, 賣三量,  賣四, 賣四量,"
                             " 賣五, 賣五量, 未平倉,  漲停,  跌停,  代號")
        .split(QLatin1Char(','));
}

UserSettings& UserSettings::instance()
{
    static UserSettings settings;
    return settings;
}

QString UserSettings::defaultKeyPath()
{
    return QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup");
}

void UserSettings::load(const QString& keyPath)
{
    C_REGISTER reg(keyPath, C_REGISTER::Root::LocalMachine, true);
    if (!reg.isOpened())
        return;
    // A switch is set only when its value is "1" after trimming, so a missing or other value sets
    // it to false rather than leaving it as it was.
    auto on = [&reg](const char* name) { return reg.readStringBytes(QString::fromLatin1(name)).trimmed() == "1"; };
    switches.popupOff = on("WarningShow");
    switches.soundOff = on("SoundShow");
    switches.speechOff = on("SpeechShow");
    switches.hintOff = on("HintMinK");
    const QByteArray items = reg.readStringBytes(QStringLiteral("QuoteItem"));
    // The flag is set only when the text was accepted; a text over the length limit leaves both
    // the map and the flag as they were.
    if (!items.isEmpty() && applyQuoteItems(items, &columns))
        columnsStored = true;
}

bool UserSettings::save(const QString& keyPath) const
{
    C_REGISTER reg(keyPath);
    if (!reg.isOpened())
        return false;
    auto put = [&reg](const char* name, bool off) { return reg.writeString(QString::fromLatin1(name), off ? "1" : "0"); };
    bool ok = put("WarningShow", switches.popupOff);
    // The write comes before "&& ok" so every value is still written after an earlier write
    // failed.
    ok = put("SoundShow", switches.soundOff) && ok;
    ok = put("SpeechShow", switches.speechOff) && ok;
    ok = put("HintMinK", switches.hintOff) && ok;
    if (columnsStored)
        ok = reg.writeString(QStringLiteral("QuoteItem"), quoteItemsText(columns)) && ok;
    return ok;
}

}  // namespace userstocks

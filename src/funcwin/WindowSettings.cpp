/*
 * Reads and writes one function window's stored values as text under its own key, turning every
 * missing or out-of-range value into a default. It also converts the stored active stock between
 * its text and a directory record. save writes texts that load reads back, and activeStockText
 * produces the text that resolveActiveStock looks up in the same mode.
 */
#include "funcwin/WindowSettings.h"

#include "foundation/FixedField.h"
#include "foundation/Register.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace funcwin {

namespace {

// Largest size or position a stored value may give (a damaged value must not make a
// window the size of a wall).
constexpr int kMaxStoredDimension = 16384;

// Non-negative remainder: a negative stored count must not reach the charts.
int modulo(int value, int m)
{
    // C++ % keeps the dividend's sign, so adding m folds it back into range: -7 with m 5 gives -2,
    // then 3, then 3.
    return ((value % m) + m) % m;
}

// On only when the value is "1".
bool onIfOne(const QByteArray& v)
{
    return v == "1";
}

// On when missing or "1".
bool onUnlessOff(const QByteArray& v)
{
    return v.isNull() || v == "1";
}

// These are the nine display flags that save first resets to "0", so a flag turned off is stored
// as "0" rather than left with an old "1".
const char* const kDisplayValues[] = {"ShowCursorPrice", "ShowBSInfo", "ShowAuxBSInfo", "ShowHeadFundus", "ShowDecision",
                                      "ShowTrend", "ShowStorageMark", "ShowEnergy", "ShowBarTrend"};

}  // namespace

QString WindowSettings::keyPath(int windowNumber)
{
    return QString::fromLatin1(kAppKey) + QStringLiteral("\\W%1").arg(windowNumber);
}

WindowSettings WindowSettings::load(int windowNumber, bool chinaMode)
{
    WindowSettings s;
    C_REGISTER reg(keyPath(windowNumber), C_REGISTER::Root::LocalMachine, true);
    // Without an open key every field keeps its in-class default.
    if (!reg.isOpened())
        return s;
    // A null result stands for a missing value, which the helpers and the isNull tests below treat
    // differently from an empty or other text.
    auto v = [&reg](const char* name) { return reg.readStringBytes(QString::fromLatin1(name)); };

    s.showCursorPrice = onIfOne(v("ShowCursorPrice"));
    s.showBSInfo = onIfOne(v("ShowBSInfo"));
    s.showAuxBSInfo = onUnlessOff(v("ShowAuxBSInfo"));
    s.showHeadFundus = onIfOne(v("ShowHeadFundus"));
    s.showDecision = onUnlessOff(v("ShowDecision"));
    const QByteArray trend = v("ShowTrend");
    // A missing value or "1" gives navigation lines, and "2" and "3" give the other two modes; any
    // other text, including the "0" that save leaves for TrendOff, turns them off.
    s.showTrend = trend.isNull() || trend == "1" ? TrendNavigation
                  : trend == "2"                 ? TrendOrientation
                  : trend == "3"                 ? TrendBoth
                                                 : TrendOff;
    s.showStorageMark = onIfOne(v("ShowStorageMark"));
    s.showEnergy = onUnlessOff(v("ShowEnergy"));
    s.showBarTrend = onUnlessOff(v("ShowBarTrend"));
    // These two are on for anything but "0", a missing value included.
    s.showVolume = v("ShowVolume") != "0";
    s.showEnergyPercent = v("ShowEnergyPercent") != "0";

    // Out-of-range counts are folded into 0..4 rather than rejected: a stored 7 becomes 2, and -1
    // becomes 4.
    s.stockBarTrendCount = modulo(settingNumber(v("StockBarTrendCount"), 0), 5);
    s.stockEnergyCount = modulo(settingNumber(v("StockEnergyCount"), 0), 5);
    const int first = settingNumber(v("FirstMinute"), 0);
    // Minute counts outside 1..60 fall back to 10 and 20.
    s.firstMinute = first >= 1 && first <= 60 ? first : kDefaultFirstMinute;
    const int second = settingNumber(v("SecondMinute"), 0);
    s.secondMinute = second >= 1 && second <= 60 ? second : kDefaultSecondMinute;

    const QByteArray w = v("Width");
    const QByteArray h = v("Height");
    // A missing size takes 600 by 400; a stored one is held to 200..16384, so "50" becomes 200.
    s.width = w.isNull() ? kDefaultWidth : std::clamp(settingNumber(w, 0), kMinSize, kMaxStoredDimension);
    s.height = h.isNull() ? kDefaultHeight : std::clamp(settingNumber(h, 0), kMinSize, kMaxStoredDimension);
    s.left = std::clamp(settingNumber(v("Left"), 0), -kMaxStoredDimension, kMaxStoredDimension);
    s.top = std::clamp(settingNumber(v("Top"), 0), -kMaxStoredDimension, kMaxStoredDimension);
    const QByteArray state = v("WindowState");
    // Any other state text gives normal bounds; a missing value also maximizes.
    s.maximized = state.isNull() || state == "wsMaximized";

    s.activeStockId = v(chinaMode ? "ChinaActiveStockID" : "ActiveStockID");
    // A page index names one of the pages 0..5; anything else reopens the quote page.
    const int key = settingNumber(v("ActiveFuncKey"), kDefaultActiveFuncKey);
    s.activeFuncKey = key >= 0 && key <= 5 ? key : kDefaultActiveFuncKey;
    const int percent = settingNumber(v("TransactionHeightPercent"), kDefaultTransactionPercent);
    s.transactionHeightPercent = percent >= 1 && percent <= 99 ? percent : kDefaultTransactionPercent;
    const int density = settingNumber(v("TransactionGraphDensityWidth"), 0);
    s.transactionDensity = density >= 1 && density <= 500 ? density : 0;
    s.transactionShowMode = modulo(settingNumber(v("TransactionShowMode"), 0), 4);
    return s;
}

bool WindowSettings::save(int windowNumber, bool chinaMode, bool withBounds) const
{
    C_REGISTER reg(keyPath(windowNumber));
    if (!reg.isOpened())
        return false;
    auto put = [&reg](const char* name, const QByteArray& text) { return reg.writeString(QString::fromLatin1(name), text); };

    bool ok = true;
    // ok collects the results of the nine "0" writes and the last write only.
    for (const char* name : kDisplayValues)
        ok = put(name, "0") && ok;
    if (showCursorPrice) put("ShowCursorPrice", "1");
    if (showBSInfo) put("ShowBSInfo", "1");
    if (showAuxBSInfo) put("ShowAuxBSInfo", "1");
    if (showHeadFundus) put("ShowHeadFundus", "1");
    if (showDecision) put("ShowDecision", "1");
    // Trend values outside 1..3 keep the "0" written above.
    if (showTrend >= TrendNavigation && showTrend <= TrendBoth) put("ShowTrend", QByteArray::number(showTrend));
    if (showStorageMark) put("ShowStorageMark", "1");
    if (showEnergy) put("ShowEnergy", "1");
    if (showBarTrend) put("ShowBarTrend", "1");
    put("ShowVolume", showVolume ? "1" : "0");
    put("ShowEnergyPercent", showEnergyPercent ? "1" : "0");

    // The bar-trend count is stored as its remainder by 2, so 0 or 1.
    put("StockBarTrendCount", QByteArray::number(modulo(stockBarTrendCount, 2)));
    put("StockEnergyCount", QByteArray::number(modulo(stockEnergyCount, 5)));
    if (firstMinute >= 1 && firstMinute <= 60)
        put("FirstMinute", QByteArray::number(firstMinute));
    if (secondMinute >= 1 && secondMinute <= 60)
        put("SecondMinute", QByteArray::number(secondMinute));
    if (withBounds) {
        put("Width", QByteArray::number(width));
        put("Height", QByteArray::number(height));
        put("Left", QByteArray::number(left));
        put("Top", QByteArray::number(top));
    }
    put("WindowState", maximized ? "wsMaximized" : "wsNormal");
    // An empty id leaves the stored stock as it was rather than clearing it.
    if (!activeStockId.isEmpty())
        put(chinaMode ? "ChinaActiveStockID" : "ActiveStockID", activeStockId);
    if (activeFuncKey >= 0)
        put("ActiveFuncKey", QByteArray::number(activeFuncKey));
    put("TransactionHeightPercent", QByteArray::number(transactionHeightPercent));
    if (transactionDensity > 0)
        put("TransactionGraphDensityWidth", QByteArray::number(transactionDensity));
    ok = put("TransactionShowMode", QByteArray::number(transactionShowMode)) && ok;
    return ok;
}

bool WindowSettings::resolveActiveStock(const MarketStore& store, bool chinaMode, STOCK_NAME* out) const
{
    // Nothing can be found before the directory is loaded, so the caller keeps its current stock.
    if (activeStockId.isEmpty() || !store.directoryLoaded())
        return false;
    // The lookups read NUL-terminated texts of bounded length.
    const STOCK_NAME* hit = nullptr;
    const qsizetype comma = activeStockId.indexOf(',');
    // Only China mode with a comma past the first byte reads "kind,code": "1,600000" asks for kind
    // 1, code "600000". Otherwise the whole text, cut to 15 bytes, is a key.
    if (chinaMode && comma > 0) {
        const int kind = settingNumber(activeStockId.left(comma), -1);
        const QByteArray code = activeStockId.mid(comma + 1).left(15);
        // A negative kind (-1 is the fallback passed above) skips the lookup.
        if (kind >= 0)
            hit = store.findByKindCode(kind, code.constData());
    } else {
        const QByteArray key = activeStockId.left(15);
        hit = store.findByKey(key.constData());
    }
    if (!hit)
        return false;
    // out may be null, which only tests whether the stock exists.
    if (out)
        *out = *hit;
    return true;
}

QByteArray WindowSettings::activeStockText(const STOCK_NAME& stock, bool chinaMode)
{
    // A record with an empty key gives an empty text, which save then skips.
    if (stock.key[0] == 0)
        return {};
    if (chinaMode) {
        return QByteArray::number(stock.kind) + ',' + fixedField(stock.code);
    }
    return fixedField(stock.key);
}

}  // namespace funcwin

#pragma once

// The per-window values of a function window, kept under "<application key>\W<n>" in
// the machine-wide part of the settings store. Loaded when the main frame opens the
// window and saved when it closes it.

#include "market/MarketStore.h"

#include <QByteArray>
#include <QString>

namespace funcwin {

struct WindowSettings {
    static constexpr int kMinSize = 200;
    static constexpr int kDefaultWidth = 600;
    static constexpr int kDefaultHeight = 400;
    static constexpr int kDefaultFirstMinute = 10;
    static constexpr int kDefaultSecondMinute = 20;
    static constexpr int kDefaultActiveFuncKey = 5;
    static constexpr int kDefaultTransactionPercent = 30;

    // Trend lines of the daily chart ("ShowTrend").
    enum Trend : int { TrendOff = 0, TrendNavigation = 1, TrendOrientation = 2, TrendBoth = 3 };

    // The nine display values.
    bool showCursorPrice = false;
    bool showBSInfo = false;
    bool showAuxBSInfo = true;
    bool showHeadFundus = false;
    bool showDecision = true;
    int showTrend = TrendNavigation;
    bool showStorageMark = false;
    bool showEnergy = true;
    bool showBarTrend = true;
    // The day page's volume band and main-force energy ratio ("ShowVolume",
    // "ShowEnergyPercent"; on unless "0").
    bool showVolume = true;
    bool showEnergyPercent = true;

    int stockBarTrendCount = 0;   // 0..4
    int stockEnergyCount = 0;     // 0..4
    int firstMinute = kDefaultFirstMinute;    // 1..60
    int secondMinute = kDefaultSecondMinute;  // 1..60

    // Bounds while neither minimised nor maximised (child windows of the frame only).
    int left = 0;
    int top = 0;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    bool maximized = true;   // "wsMaximized", or no value

    // "ChinaActiveStockID" ("kind,code", or a key) in China mode, "ActiveStockID" (a key)
    // otherwise: the text as stored; resolveActiveStock() looks it up.
    QByteArray activeStockId;
    int activeFuncKey = kDefaultActiveFuncKey;   // page index to reopen; -1: none to write
    int transactionHeightPercent = kDefaultTransactionPercent;
    // Lightning chart density in hundredths (1..500), 0 when no value was stored.
    int transactionDensity = 0;
    int transactionShowMode = 0;  // 0..3

    // "<application key>\W<n>".
    static QString keyPath(int windowNumber);

    // Reads every value of window n; missing or bad values give the defaults.
    static WindowSettings load(int windowNumber, bool chinaMode);
    // Writes the values of window n: the nine display values "0" first, then "1" (or the
    // trend number) for those that are on; the bounds only when `withBounds`.
    bool save(int windowNumber, bool chinaMode, bool withBounds) const;

    // The stored active stock in the directory, or false.
    bool resolveActiveStock(const MarketStore& store, bool chinaMode, STOCK_NAME* out) const;
    // The text stored for a current stock: "%d,%s" of kind and code in China mode, the
    // key otherwise; empty for an empty record.
    static QByteArray activeStockText(const STOCK_NAME& stock, bool chinaMode);
};

}  // namespace funcwin

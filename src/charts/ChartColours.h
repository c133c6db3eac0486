#pragma once

// Colour settings of the charts, kept process-wide in the subkey "Setup" of the
// application key: each value is the decimal text of B * 65536 + G * 256 + R.

#include <QColor>
#include <QString>

struct ChartColours {
    QColor back{255, 255, 255};        // "K_BackColor"
    QColor up{255, 0, 0};              // "K_UpColor"
    QColor down{0, 128, 0};            // "K_DownColor"
    QColor centre{0, 0, 0};            // "K_CenterColor"
    QColor buyArrow{255, 0, 255};      // "BuyArrowColor"
    QColor sellArrow{0, 0, 0};         // "SellArrowColor"
    QColor decision{0, 0, 0};          // "DecisionColor"
    QColor trendUp{255, 255, 0};       // "TrendUpColor"
    QColor trendDown{0, 255, 255};     // "TrendDownColor"
    QColor textBack{255, 255, 255};    // "TextBackColor"

    // Fixed colours of the daily chart's drawing; not stored in the settings.
    QColor upFill{255, 200, 200};               // inside of an up candle's outline
    QColor predictionBar{230, 230, 0};          // prediction bar when open equals close
    QColor trendLabel{0, 0, 255};               // the two trend band captions
    QColor extremeLabel{0, 0, 0};               // highest / lowest price labels
    QColor extremeLabelOnBlack{255, 255, 255};  // the same on a black background
    QColor scaleLabelBack{255, 255, 0};         // volume and energy ratio scale labels
    QColor volumeScaleText{0, 0, 0};
    QColor energyLine{0, 0, 255};               // main-force energy ratio line and its scale
    QColor titleBack{192, 192, 192};            // title row
    QColor infoSeparator{128, 128, 128};        // left edge of the information column
    QColor readoutGroundEven{192, 192, 192};    // sub-pane read-outs, alternating by unit
    QColor readoutGroundOdd{128, 128, 128};
    QColor readoutText{0, 0, 0};
    QColor cursorPriceBack{255, 255, 0};        // price box of the cursor price line
    QColor cursorPriceText{0, 0, 0};
    // Sub-pane plots: bar trend as head/bottom (mode 0) and long/short (mode 1), the four
    // energies, the inventory direction bars and line, inventory energy and average.
    QColor headBottomUp{225, 150, 0};
    QColor headBottomDown{0, 170, 170};
    QColor longShortUp{255, 0, 255};
    QColor longShortDown{0, 0, 0};
    QColor energyUp{255, 0, 0};
    QColor energyDown{0, 255, 0};
    QColor inventoryUp{128, 0, 0};
    QColor inventoryDown{0, 0, 0};
    QColor inventoryLineUp{255, 180, 0};
    QColor inventoryLineDown{0, 200, 200};
    QColor inventoryEnergy{255, 0, 255};
    QColor inventoryAverage{0, 0, 255};

    // Reads the ten stored values of the "Setup" subkey; a missing or malformed value
    // keeps its default.
    static ChartColours load();
    static ChartColours load(const QString& setupKeyPath);
    // Writes the ten stored values.
    bool save(const QString& setupKeyPath) const;
    static QString defaultKeyPath();
    // The colours the charts draw with: loaded from the settings on first use, replaced
    // by the settings dialog (its Apply and OK) without being saved.
    static const ChartColours& current();
    static void setCurrent(const ChartColours& colours);

    // The colour number B * 65536 + G * 256 + R and back; a text that is not a whole
    // decimal number in 0..0xFFFFFF gives false.
    static unsigned toNumber(const QColor& c);
    static bool fromText(const QByteArray& text, QColor* out);
};

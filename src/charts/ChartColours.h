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

    // Reads every value of the "Setup" subkey; a missing or malformed value keeps
    // its default.
    static ChartColours load();
    static ChartColours load(const QString& setupKeyPath);
    // Writes all ten values.
    bool save(const QString& setupKeyPath) const;
    static QString defaultKeyPath();

    // The colour number B * 65536 + G * 256 + R and back; a text that is not a whole
    // decimal number in 0..0xFFFFFF gives false.
    static unsigned toNumber(const QColor& c);
    static bool fromText(const QByteArray& text, QColor* out);
};

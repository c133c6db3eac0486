#pragma once

// The user's local settings of the settings dialog, kept in the subkey "Setup" of the
// application key: the quote column map ("QuoteItem"), the alert switches and the
// chart-hint switch. The colours are ChartColours (same subkey). Loaded at start-up
// into process-wide values that the quote tables, charts and the pop-up window read.

#include "frame/QuoteDisplayOptions.h"

#include <QByteArray>
#include <QString>

namespace userstocks {

inline constexpr int kQuoteItemTextMax = 511;   // longer "QuoteItem" values are ignored

struct UserSwitches {
    bool popupOff = false;    // "WarningShow"
    bool soundOff = false;    // "SoundShow"
    bool speechOff = false;   // "SpeechShow"
    bool hintOff = false;     // "HintMinK"
    bool operator==(const UserSwitches&) const = default;
};

// Applies a "QuoteItem" text to `map`: up to 35 comma-separated numbers for display
// columns 1..35; a number outside 0..36 (or not a number) leaves its column as it
// was. False (map unchanged) for a text longer than 511 characters.
bool applyQuoteItems(QByteArrayView text, QuoteColumnMap* map);
QByteArray quoteItemsText(const QuoteColumnMap& map);

// The quote item names of the settings page: 33 Big5 items, 36 GB items in China mode.
QStringList quoteItemNames(bool chinaMode);

class UserSettings {
public:
    static UserSettings& instance();
    static QString defaultKeyPath();

    // Reads every stored value under `keyPath`; missing values keep the defaults.
    void load(const QString& keyPath = defaultKeyPath());
    // Writes the switches and the column map.
    bool save(const QString& keyPath = defaultKeyPath()) const;

    UserSwitches switches;
    QuoteColumnMap columns;
    bool columnsStored = false;   // "QuoteItem" was read or saved
};

}  // namespace userstocks

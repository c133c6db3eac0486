#pragma once

// The list commands of a function window: which entries a list source yields, the
// message for a source without entries, the tool button that marks the source, and
// the sources behind the menu items, picker codes and class tags. Core code: the
// window shows the messages and installs the list.

#include "frame/FunctionWindowHost.h"
#include "frame/ListSource.h"
#include "market/MarketStore.h"

#include <QString>

#include <optional>
#include <vector>

namespace funcwin {

struct ListCommandResult {
    enum class Outcome {
        NotLoaded,   // the directory is not there yet: message, list unchanged
        Empty,       // the source has no entries: message, list unchanged
        NoMatch,     // a class slice without entries: pop-up text, list unchanged
        Install,     // `list` becomes the window's list, `source` marks it
    };
    Outcome outcome = Outcome::NotLoaded;
    std::vector<STOCK_NAME> list;
    QString message;
    // The source that was installed: an empty user group falls back to the directory.
    ListSource source;
};

// Runs the list command of `source` against the store (display texts by the GB-display
// flag, class slices by the China-mode flag of CodePage). Entries are refreshed from the
// directory by key, keeping the name they had in the source; entries without a key are
// left out.
ListCommandResult runListCommand(const MarketStore& store, ListSource source,
                                 const FunctionWindowHost::WindowLists& windowLists);

// Whether the stock matches a class slice (PrefixByte, ClassTag or KindClass sources).
bool matchesClass(const STOCK_NAME& stock, ListSource source);

// Object name of the tool button that marks `source` as the window's list source.
const char* listSourceMark(ListSource source);

// The source of a picker command code ("20".."89"); nothing for any other code.
std::optional<ListSource> sourceForPickerCode(const QByteArray& code);

// The intraday strong stocks (R4, plus list).
inline constexpr ListSource kIntradayStrong{ListSource::Kind::RankingPlus, 4, 0};

// Decision screening slot of a market rank: market 0 SH_A, 1 SH_B, 2 SZ_A, 3 SZ_B;
// rank 0 Vibration, 1 Rise Width, 2 Fall Width, 3 Rise Energy, 4 Fall Energy.
int marketRankSlot(int market, int rank);

}  // namespace funcwin

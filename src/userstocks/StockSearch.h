#pragma once

// The stock picker's search: a typed text against the stock directory, by code (its
// end and its beginning), by the pinyin initials of the name and by a part of the
// name, plus the picker's special entries (list command codes, China mode only).
// Window-free: the picker and every owner of it share this.

#include "market/MarketStore.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace userstocks {

inline constexpr int kMaxSearchText = 15;   // longer texts find nothing

// One listed entry and its row text ("label code name").
struct SearchHit {
    STOCK_NAME stock{};
    QString text;
};

// The letters (A..Z, upper case) whose reading a double-byte character of the mode's
// code page can begin with; empty for anything else. I, U and V never appear.
QByteArray phoneticInitials(uint16_t code, bool big5);
// The phonetic match of `upper` (the typed text in upper case) against `name`
// (a name in the mode's code page, blanks removed).
bool phoneticMatch(QByteArrayView upper, QByteArrayView name, bool big5);

// A group slot or picker entry that holds a stock (its key is neither empty nor "-...").
inline bool isFilledSlot(const STOCK_NAME& s)
{
    return s.key[0] != 0 && s.key[0] != '-';
}

// The caption of user group `index` (0..9): its name, or "自選股 n" while it has none.
QString groupCaption(const USER_GROUP& group, int index);

// The code a user sees: the key without its market byte in China mode.
QByteArray displayCode(const STOCK_NAME& s, bool chinaMode);
// The two-character market label of an entry (two blanks for a special entry).
QString marketLabel(const STOCK_NAME& s, bool chinaMode, bool gbLabels);
// "label code name" of an entry (the two-blank label for a special entry).
QString stockRowText(const STOCK_NAME& s, bool chinaMode, bool gbLabels);

// The special entries of China mode (key: a zero byte and the two-digit code).
const std::vector<STOCK_NAME>& specialEntries();

// Searches `count` entries of `directory` for `typed` (in the mode's code page).
std::vector<SearchHit> searchStocks(QByteArrayView typed, const STOCK_NAME* directory, int count, bool chinaMode,
                                    bool gbLabels);

// Taiwan mode: the Zhuyin symbols a letter stands for ("" for anything else).
QString zhuyinHint(QChar letter, bool gbDisplay);

}  // namespace userstocks

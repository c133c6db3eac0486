#pragma once

// The rows of a function window's name list: the row text with its trading-state mark
// letter, the prices of the rows in price mode (the request for the rows in view and
// the server's answer), and the drawing of one row (the state marks, the name with its
// price and change, the pulsing frame of the selected row).

#include "market/MarketStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <span>
#include <vector>

class QPainter;

namespace funcwin {

// Price record of one list entry, in currency units.
struct NameListPrice {
    double price = 0;
    double reference = 0;
    double limitUp = 0;
    double limitDown = 0;
    std::uint8_t decimals = 0;
};

// A stock name (server bytes) as the display shows it: GB names of China mode converted
// for a Big5 display, Big5 names of Taiwan mode simplified for a GB display.
QString displayStockName(const QByteArray& bytes, bool chinaMode);

// The mark letter of a trading state (' ' for a state without a mark).
char nameListMark(std::uint8_t state);
// The mark colour of a letter (invalid for a letter without a mark).
QColor nameListMarkColour(char letter);

// The row text without prices, the mark letter last: in China mode the two-character
// market label of the key's prefix byte, the code right-aligned in 6, the name; else the
// label of the market kind, the key right-aligned in 4, the name.
QString nameListRowText(const STOCK_NAME& entry, bool chinaMode);

// "%d,%s;" of kind and code for each entry that has a market kind and a code longer
// than 2 characters; at most maxBytes long (whole items only).
QByteArray nameListPriceRequest(std::span<const STOCK_NAME> rowsInView, qsizetype maxBytes = 60000);

// Applies one answer text (";"-terminated records of "E", "A", "B", "N", "R", "U", "D"
// items) to the price records of `list` (one per entry). Returns the rows that changed,
// in answer order. Records of 512 bytes or more, unknown letters, values that are not
// numbers and records for stocks not in the list are skipped.
std::vector<int> applyNameListPrices(QByteArrayView answer, std::span<const STOCK_NAME> list,
                                     std::vector<NameListPrice>& records);

// Everything the drawing of one row needs.
struct NameListRow {
    QString text;                       // row text, mark letter last
    QString name;                       // the entry's name (price mode)
    const NameListPrice* price = nullptr;   // price mode: the row's record
    bool selected = false;
    bool percent = false;               // the change as a percentage of the reference
    bool chinaMode = true;
    int pulse = 0;                      // the repaint tick counter (frame width by its lowest bit)
};

// Draws one row into `cell` with the painter's font.
void paintNameListRow(QPainter& p, const QRect& cell, const NameListRow& row);

// The text of the price part ("12.34 ▲0.34"), empty when the price is 0.
QString nameListPriceText(const NameListPrice& price, bool percent, bool chinaMode);

}  // namespace funcwin

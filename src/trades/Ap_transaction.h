#pragma once

// C_TRANSACTION_LIST: the trade-by-trade list of one stock for the trading day. It
// takes the server's trade messages (the full list, new trades, older trades asked for
// while scrolling back), keeps one TradeRecord per trade slot, runs the decision engine
// over them with the window's DECITION_SETUP (the position changes, the trades list of
// the engine's actions and the performance texts), and draws the lightning chart: every
// trade as one step along x, its price line and volume bar, the position marks, two
// read-out rows and the cursor of the selected trade. The two grids beside the chart
// (transaction grid, trades grid) are views over this object's data; their rectangles
// come from the chart's layout.
//
// Counts, indices and texts from the server are checked before use: the array never
// grows past kMaxTradeSlots and every record goes to a slot below the array size.

#include "trades/DecisionEngine.h"
#include "trades/DecisionSetup.h"
#include "trades/TradeRecord.h"

#include "market/MarketStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace trades {

inline constexpr int kMaxTradeSlots = 200000;
// Past this many slots a growing list takes the room for kMaxTradeSlots at once.
inline constexpr int kReserveFrom = 16384;

// Column widths of the transaction grid's texts (the lengths of their titles).
inline constexpr int kPriceWidth = 9;
inline constexpr int kChangeWidth = 7;
inline constexpr int kBidWidth = 6;
inline constexpr int kAskWidth = 6;
inline constexpr int kVolumeWidth = 6;
inline constexpr int kCumulativeWidth = 10;

// One row of the trades grid: an action of the engine. The trade index and the x of its
// mark are separate fields (a day may hold more than 65,535 trades).
struct TradeAction {
    int tradeIndex = 0;
    int markX = -1;          // -1: not drawn
    QString text;            // time, a blank and the action line
};

struct IntakeResult {
    bool accepted = false;
    int subKind = 0;
    int first = 0;
    int count = 0;           // records stored
    bool ran = false;        // the engine ran over all trades
};

// Same market kind and code.
bool sameStockCode(const STOCK_NAME& a, const STOCK_NAME& b);

// The request texts "1;kind;code;first;count;".
QByteArray tradesRequestText(const STOCK_NAME& stock, int first, int count);

class C_TRANSACTION_LIST {
public:
    explicit C_TRANSACTION_LIST(bool chinaMode = true);

    // ---- data ----
    // Empties the list and takes `stock` (its set-up comes with setSetup).
    void setStock(const STOCK_NAME& stock);
    const STOCK_NAME& stock() const { return m_stock; }
    bool hasStock() const { return m_stock.key[0] != 0 || m_stock.code[0] != 0; }
    void clear();
    void setSetup(const DECITION_SETUP& setup) { m_setup = setup; }
    const DECITION_SETUP& setup() const { return m_setup; }

    // A type-111 payload (first byte the sub-kind). `visibleRows`: the rows the
    // transaction grid shows (a growing array keeps room for them).
    IntakeResult intake(QByteArrayView payload, int visibleRows = 10);

    const std::vector<TradeRecord>& trades() const { return m_trades; }
    int slotCount() const { return int(m_trades.size()); }
    bool isLoadedSlot(int i) const { return i >= 0 && i < slotCount() && m_trades[std::size_t(i)].time != 0; }
    int lastReceived() const { return m_lastReceived; }
    int lastFilledSlot() const;
    bool dataLoaded() const { return m_loaded; }
    double reference() const { return m_reference; }
    double limitUp() const { return m_limitUp; }
    double limitDown() const { return m_limitDown; }
    int decimals() const { return m_decimals; }
    int closeTime() const { return m_closeTime; }

    // The loaded trades (the run that ends with the newest) as one full-list payload,
    // the form the data file keeps; empty without trades.
    QByteArray encodeFullList() const;

    // ---- engine ----
    // Copies the set-up, runs the engine over all trades, redraws keeping the range and
    // returns the result text "n%d,A%+.<dec>f,N%d".
    QByteArray Run(const DECITION_SETUP& setup);
    const EngineState& engineState() const { return m_state; }
    const std::vector<TradeAction>& actions() const { return m_actions; }
    const QString& totalText() const { return m_totalText; }
    const QString& recentText() const { return m_recentText; }
    const QByteArray& resultText() const { return m_resultText; }
    // The engine's input now (shared by the batch runs, which only read it).
    std::shared_ptr<const EngineTape> tape() const;
    // Automatic-order notices of incremental runs (the window shows them and beeps).
    void setNoticeHandler(std::function<void(const QString&)> h) { m_notice = std::move(h); }

    // ---- older trades ----
    // The top row of the transaction grid changed: the request texts for older trades
    // (none when that slot is loaded or a request is pending).
    QList<QByteArray> olderRequests(int topRow);
    bool olderRequested() const { return m_olderRequested; }

    // ---- chart view ----
    void resize(QSize size);
    QSize size() const { return m_image.size(); }
    const QImage& image() const { return m_image; }
    void setShowMode(int mode);
    int showMode() const { return m_showMode; }
    // Density in hundredths of a pixel per trade, 1..500.
    void setDensityHundredths(int d);
    int densityHundredths() const { return m_densityD; }
    double density() const { return m_densityD / 100.0; }
    // Full redraw (keeping the shown range or placing it by the cursor).
    void redraw(bool keepRange);
    // Key command: Qt::Key_Up / Down / Left / Right / Home / End / Comma / Period.
    // True when handled; the selected row may have changed.
    bool keyDown(int key);
    // The transaction grid's selected row changed (click, keys): read-out and cursor.
    void selectRow(int row);
    int selectedRow() const { return m_selected; }
    // Mouse over the chart (image coordinates); `press` toggles follow-mouse.
    struct MouseResult {
        bool overMark = false;
        int actionRow = -1;      // the trades-grid row under the pointer
        QString hint;
        bool rowChanged = false; // the selected transaction row changed
    };
    MouseResult mouse(int x, int y, bool press);
    bool followMouse() const { return m_follow; }
    void setPointerOver(bool on) { m_pointerOver = on; }
    bool pointerOver() const { return m_pointerOver; }
    // A trades-grid row chosen: its trade becomes the selected row.
    void chooseAction(int row);

    // Layout values.
    int firstShown() const { return m_first; }
    int lastShown() const { return m_last; }
    int fittingCount() const { return m_fit; }
    double cursorRatio() const { return m_cursorRatio; }
    QRect chartRect() const { return m_chartRect; }
    QRect plotRect() const { return m_r1; }
    QRect pricePane() const { return m_r2; }
    QRect volumePane() const { return m_r3; }
    QRect tradesGridRect() const { return m_tradesGridRect; }
    QRect transactionGridRect() const { return m_transGridRect; }
    bool tradesGridVisible() const { return m_showMode == 0 || m_showMode == 1; }
    bool transactionGridVisible() const { return m_showMode == 0 || m_showMode == 2; }
    int rowHeight() const { return m_rowHeight; }
    QFont font() const { return m_font; }
    // The trade drawn at pixel column x of the chart (-1 none).
    int tradeAtX(int x) const;
    // Trades with a time among the shown ones that have the y of `price` (tests).
    int yOfPrice(double price) const;
    int xOfTrade(int index) const;

    // The column texts of a transaction row (time, action, price, change, bid, ask,
    // volume, cumulative).
    static constexpr int kColumns = 8;
    static QString columnTitle(int column, bool chinaMode);
    // Colours of the grid cells (shared by the grid delegate and the read-out).
    QColor priceColour(double price) const;

private:
    void formatTexts(TradeRecord& r, double previousPrice) const;
    View view() const;
    void runFull();
    void runIncremental(int index);
    void finishRun();
    void layout();
    void placeRange(bool keepRange);
    void drawChart();
    void drawReadout();
    void drawCursor(int row);
    void followCursor(int row);
    QString displayText(const char* big5, const char* gb) const;

    bool m_china;
    STOCK_NAME m_stock{};
    DECITION_SETUP m_setup;
    int m_decimals = 2;
    std::int64_t m_scale = 100;
    double m_reference = 0;
    std::int64_t m_referenceUnits = 0;
    double m_limitUp = 0;
    double m_limitDown = 0;
    int m_closeTime = 0;
    std::vector<TradeRecord> m_trades;
    std::vector<std::int64_t> m_units;     // price units per slot
    std::vector<std::int32_t> m_times;     // time per slot (the engine's view)
    int m_lastReceived = -1;
    bool m_loaded = false;
    bool m_olderRequested = false;

    EngineState m_state;
    std::vector<TradeAction> m_actions;
    QString m_totalText;
    QString m_recentText;
    QByteArray m_resultText;
    std::function<void(const QString&)> m_notice;
    mutable std::shared_ptr<const EngineTape> m_tape;

    // The file form of the records encoded last time: a busy day's list runs to megabytes
    // and is written every few seconds, so only the records after it are encoded again.
    // Any message that writes a slot before its end drops it.
    struct EncodedRecords {
        QByteArray bytes;             // the records of slots [first, end)
        int first = -1;
        int end = -1;
        std::int64_t scale = 0;
        std::int64_t reference = 0;
        double limitUp = 0;
        double limitDown = 0;
        std::int64_t lastPrice = 0;   // price units and time of the record before `end`
        std::int32_t lastTime = 0;
    };
    mutable EncodedRecords m_encoded;

    // view
    QImage m_image;
    int m_showMode = 0;
    int m_densityD = 100;
    int m_first = 0;
    int m_last = -1;
    int m_fit = 0;
    int m_cursor = -1;            // trade of the drawn cursor line
    int m_selected = -1;
    double m_cursorRatio = 1.0;
    bool m_follow = false;
    bool m_pointerOver = false;
    std::vector<int> m_xTable;
    QFont m_font;
    QFont m_labelFont;
    int m_rowHeight = 12;
    QRect m_chartRect, m_r1, m_r2, m_r3, m_tradesGridRect, m_transGridRect;
    // price scale of the last drawing
    std::int64_t m_hiUnits = 0, m_loUnits = 0;
    double m_pxPerUnit = 0;
};

}  // namespace trades

using trades::C_TRANSACTION_LIST;

#pragma once

// What the industry ranking dialog (`TDlgListStock`) computes: the industry groups of
// the two group name tables as two grids (the general groups of the first table, the
// detailed groups of the second), how many stocks of each group stand in the reference
// buy or sell list, and the ranking by those hit percentages. Up to five function
// slots hold the statistics of a pressed ranking button; the grids are ordered by the
// sum of the pressed slots' percentages, or by group number when no button is down.
// Core code: no widgets; the dialog draws what this holds.

#include "market/MarketStore.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace screening {

class IndustryRanking {
public:
    enum Grid { General = 0, Detailed = 1 };
    static constexpr int kGrids = 2;
    static constexpr int kColumns = 7;
    static constexpr int kSlots = 5;

    // The tool bar's buttons, in tool-bar order. The first two rank by the reference
    // buy ("漲幅排名") and sell ("跌幅排名") lists; the other two have no action.
    enum Button { RiseButton = 0, FallButton, MainStrongButton, MainWeakButton };
    static constexpr int kButtons = 4;
    static bool isRankingButton(int button) { return button == RiseButton || button == FallButton; }

    // One group of a grid: the row of the dialog.
    struct Row {
        int groupNumber = 0;   // 1-based index into the grid's table (column 3)
        QString name;          // the table entry's second word (column 1)
        int size = 0;          // directory entries of the group (column 6)
        int hits = 0;          // entries of the pressed lists in the group (column 5)
        double percent = 0;    // hits x 100 / size, summed over the pressed slots (column 4)
    };
    // One group's statistics in a slot.
    struct GroupStat {
        int groupNumber = 0;
        int size = 0;
        int hits = 0;
        double percent = 0;
    };
    // A bar cell's strip: a used slot's colour and how far it fills the cell (0..1).
    struct Strip {
        QColor colour;
        double fraction = 0;
    };

    // The colour of slot 0..4: red, blue, fuchsia, aqua, yellow.
    static QColor slotColour(int slot);
    // The grid texts of a table's entry: its second word (from byte 16) for display.
    static QString groupName(const GROUP_NAME& entry, bool chinaMode, bool gbDisplay);

    // `chinaMode` / `gbDisplay` choose how the group names are decoded.
    explicit IndustryRanking(bool chinaMode = true, bool gbDisplay = true);

    // Preparing the grids: when a grid's row count differs from its table's, both grids
    // are rebuilt (rank = group number = table index + 1) and every slot and button is
    // freed; otherwise the names and sizes are taken again. With no button down the
    // rows return to group-number order; with buttons down their slots are computed
    // again from the store's lists and the rows ranked.
    void prepare(const MarketStore& store);

    // A click on a tool-bar button whose new state is `down`. Returns the button's state
    // after the click: a ranking button that would make more buttons down than there
    // are slots is released again, and the inert buttons never stay down.
    bool click(int button, bool down, const MarketStore& store);

    // ---- what the dialog shows ----
    int rowCount(Grid grid) const { return int(m_rows[grid].size()); }
    const Row& row(Grid grid, int row) const;
    // Cell texts: 0 rank, 1 name, 2 "%d/%d" (hits / size, "0" without hits), 3 group
    // number, 4 percentage, 5 hits, 6 size.
    QString cellText(Grid grid, int row, int column) const;
    // The bar cell's strips: one per used slot in slot order whose array holds the row's group.
    std::vector<Strip> strips(Grid grid, int row) const;

    bool buttonDown(int button) const;
    // The slot a button holds, -1 when none.
    int buttonSlot(int button) const;
    int buttonsDown() const;
    bool slotUsed(int slot) const;
    const std::vector<GroupStat>& slotStats(int slot, Grid grid) const;

    // The class tag of a row's group (all markets): 0x50000 + (first-table index + 1)
    // x 256, and for the detailed grid + (second-table index + 1); nullopt when the
    // group has no place in the tables.
    std::optional<int> classTag(Grid grid, int row, const MarketStore& store) const;

private:
    struct Slot {
        bool used = false;
        std::array<std::vector<GroupStat>, kGrids> stats;
    };

    void rebuild(const MarketStore& store);
    void refreshGroups(const MarketStore& store);
    void computeSlot(int slot, const std::vector<STOCK_NAME>& list);
    void rank();
    void naturalOrder();
    static int groupOf(Grid grid, const STOCK_NAME& s);

    bool m_china;
    bool m_gb;
    std::array<std::vector<Row>, kGrids> m_rows;
    std::array<Slot, kSlots> m_slots;
    std::array<int, kButtons> m_buttonSlot{-1, -1, -1, -1};
};

}  // namespace screening

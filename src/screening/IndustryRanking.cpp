/*
 * Ranks the group name tables by how many stocks of the store's buy and sell lists fall into each
 * group. It keeps two grids: General counts entries by groupPosition against the first table, and
 * Detailed counts them by groupNumber against the second. Each pressed ranking button owns a slot
 * that holds its per-group hit statistics. rank() sums the statistics of all pressed slots and
 * sorts the rows. prepare() must run after the store's tables, directory or lists change, and
 * click() presses or releases a button.
 */
#include "screening/IndustryRanking.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"

#include <algorithm>

namespace screening {

namespace {

// Returned by slotStats() for an unused or out-of-range slot, so callers always get a valid
// reference.
const std::vector<IndustryRanking::GroupStat> kNoStats;

// A first-table word that begins a second-table word, without regard to case.
bool beginsWith(QByteArrayView word, QByteArrayView start)
{
    // An empty start never matches, so a blank first-table word cannot claim every second-table
    // word; e.g. "abc" begins "ABCD" but not "AB".
    return !start.isEmpty() && word.size() >= start.size() &&
           QByteArrayView(word.first(start.size())).compare(start, Qt::CaseInsensitive) == 0;
}

}  // namespace

QColor IndustryRanking::slotColour(int slot)
{
    static const QColor kColours[kSlots] = {Qt::red, Qt::blue, Qt::magenta, Qt::cyan, Qt::yellow};
    return slot >= 0 && slot < kSlots ? kColours[slot] : QColor();
}

QString IndustryRanking::groupName(const GROUP_NAME& entry, bool chinaMode, bool gbDisplay)
{
    // In China mode the word is GB text, converted to Big5 for a Big5 display; otherwise it is
    // Big5 text, shown through the simplified decoder for a GB display.
    const QByteArrayView word = fixedFieldView(entry.second);
    QString text;
    if (chinaMode)
        text = gbDisplay ? CodePage::decodeGb(word) : CodePage::decodeBig5(CodePage::convert(word.toByteArray(), CodePage::kGbToBig5));
    else
        text = gbDisplay ? CodePage::decodeBig5Simplified(word) : CodePage::decodeBig5(word);
    return text.trimmed();
}

IndustryRanking::IndustryRanking(bool chinaMode, bool gbDisplay) : m_china(chinaMode), m_gb(gbDisplay) {}

int IndustryRanking::groupOf(Grid grid, const STOCK_NAME& s)
{
    // Both fields are 1-based; 0 means no group, and such an entry is counted in neither grid.
    return grid == General ? s.groupPosition : s.groupNumber;
}

void IndustryRanking::prepare(const MarketStore& store)
{
    // A change in a table's size means the rows no longer match it, so rebuild() drops every slot
    // and releases every button; otherwise only names and sizes are refreshed and pressed buttons
    // survive.
    if (rowCount(General) != int(store.groupTable1().size()) || rowCount(Detailed) != int(store.groupTable2().size()))
        rebuild(store);
    else
        refreshGroups(store);
    if (buttonsDown() == 0) {
        naturalOrder();
        return;
    }
    // The lists may have changed since the buttons went down.
    for (int b = 0; b < kButtons; ++b)
        if (m_buttonSlot[b] >= 0)
            computeSlot(m_buttonSlot[b], b == RiseButton ? store.buyList() : store.sellList());
    rank();
}

void IndustryRanking::rebuild(const MarketStore& store)
{
    const std::vector<GROUP_NAME>* tables[kGrids] = {&store.groupTable1(), &store.groupTable2()};
    for (int g = 0; g < kGrids; ++g) {
        m_rows[g].clear();
        for (size_t i = 0; i < tables[g]->size(); ++i) {
            Row r;
            // Rows are numbered 1..table size, the values groupOf() yields, so row i stands for
            // table entry i.
            r.groupNumber = int(i) + 1;
            m_rows[g].push_back(r);
        }
    }
    for (Slot& s : m_slots)
        s = Slot{};
    m_buttonSlot.fill(-1);
    refreshGroups(store);
}

void IndustryRanking::refreshGroups(const MarketStore& store)
{
    const std::vector<GROUP_NAME>* tables[kGrids] = {&store.groupTable1(), &store.groupTable2()};
    for (int g = 0; g < kGrids; ++g) {
        // Indexed by group number with index 0 unused; groups of 0 or beyond the table are not
        // counted.
        std::vector<int> sizes(tables[g]->size() + 1, 0);
        for (int i = 0; i < store.count(); ++i) {
            const int group = groupOf(Grid(g), store.entries()[i]);
            if (group >= 1 && group < int(sizes.size()))
                ++sizes[size_t(group)];
        }
        for (Row& r : m_rows[g]) {
            // Relies on the rows having been built from a table of the current size, which
            // prepare() ensures before calling this.
            r.name = groupName((*tables[g])[size_t(r.groupNumber - 1)], m_china, m_gb);
            r.size = sizes[size_t(r.groupNumber)];
        }
    }
}

void IndustryRanking::computeSlot(int slot, const std::vector<STOCK_NAME>& list)
{
    for (int g = 0; g < kGrids; ++g) {
        // Counts only the given list, while the group sizes come from the whole directory counted
        // in refreshGroups().
        std::vector<int> hits(m_rows[g].size() + 1, 0);
        for (const STOCK_NAME& s : list) {
            const int group = groupOf(Grid(g), s);
            if (group >= 1 && group < int(hits.size()))
                ++hits[size_t(group)];
        }
        std::vector<GroupStat>& stats = m_slots[size_t(slot)].stats[size_t(g)];
        stats.clear();
        for (const Row& r : m_rows[g]) {
            GroupStat st;
            st.groupNumber = r.groupNumber;
            st.size = r.size;
            st.hits = hits[size_t(r.groupNumber)];
            // For example, 3 listed stocks in a group of 12 give 25.0; a group with no entries
            // gives 0.
            st.percent = st.hits > 0 && st.size > 0 ? st.hits * 100.0 / st.size : 0.0;
            stats.push_back(st);
        }
    }
}

void IndustryRanking::rank()
{
    for (int g = 0; g < kGrids; ++g) {
        // The pressed slots in tool-bar order, summed per group.
        std::vector<double> percent(m_rows[g].size() + 1, 0.0);
        std::vector<int> hits(m_rows[g].size() + 1, 0);
        for (int b = 0; b < kButtons; ++b) {
            const int slot = m_buttonSlot[b];
            if (slot < 0)
                continue;
            for (const GroupStat& st : m_slots[size_t(slot)].stats[size_t(g)]) {
                if (st.groupNumber < 1 || st.groupNumber >= int(percent.size()))
                    continue;
                percent[size_t(st.groupNumber)] += st.percent;
                hits[size_t(st.groupNumber)] += st.hits;
            }
        }
        for (Row& r : m_rows[g]) {
            r.percent = percent[size_t(r.groupNumber)];
            r.hits = hits[size_t(r.groupNumber)];
        }
        // Highest first; equal percentages keep the group order.
        std::sort(m_rows[g].begin(), m_rows[g].end(), [](const Row& a, const Row& b) {
            if (a.percent != b.percent)
                return a.percent > b.percent;
            return a.groupNumber < b.groupNumber;
        });
    }
}

void IndustryRanking::naturalOrder()
{
    for (auto& rows : m_rows) {
        for (Row& r : rows) {
            // With no button pressed, the hits and percentages are cleared and the rows go back to
            // group-number order.
            r.hits = 0;
            r.percent = 0;
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.groupNumber < b.groupNumber; });
    }
}

bool IndustryRanking::click(int button, bool down, const MarketStore& store)
{
    if (!isRankingButton(button))
        return false;
    if (down) {
        // Pressing a button that is already down changes nothing and skips the re-ranking.
        if (m_buttonSlot[button] >= 0)
            return true;
        // At most four buttons down, and each needs a free slot.
        if (buttonsDown() + 1 >= kSlots)
            return false;
        // Takes the lowest free slot, which also fixes the colour the button's strips are drawn
        // in.
        int slot = 0;
        while (slot < kSlots && m_slots[size_t(slot)].used)
            ++slot;
        if (slot == kSlots)
            return false;
        m_slots[size_t(slot)].used = true;
        m_buttonSlot[button] = slot;
        computeSlot(slot, button == RiseButton ? store.buyList() : store.sellList());
    } else {
        const int slot = m_buttonSlot[button];
        if (slot >= 0)
            m_slots[size_t(slot)] = Slot{};
        m_buttonSlot[button] = -1;
    }
    if (buttonsDown() > 0)
        rank();
    else
        naturalOrder();
    // True for a press that was accepted; false for a release (or a refused press, which returns
    // earlier).
    return down;
}

const IndustryRanking::Row& IndustryRanking::row(Grid grid, int row) const
{
    static const Row none;
    return row >= 0 && row < rowCount(grid) ? m_rows[grid][size_t(row)] : none;
}

QString IndustryRanking::cellText(Grid grid, int r, int column) const
{
    if (r < 0 || r >= rowCount(grid))
        return {};
    const Row& x = m_rows[grid][size_t(r)];
    switch (column) {
    // Column 0 shows the display rank, not the group number, so it follows the current sort.
    case 0: return QString::number(r + 1);
    case 1: return x.name;
    // For example, "3/12" means 3 listed stocks out of 12 in the group.
    case 2: return x.hits > 0 && x.size > 0 ? QStringLiteral("%1/%2").arg(x.hits).arg(x.size) : QStringLiteral("0");
    case 3: return QString::number(x.groupNumber);
    case 4: return QString::number(x.percent, 'g', 3);   // general format, short enough for its column
    case 5: return QString::number(x.hits);
    case 6: return QString::number(x.size);
    default: return {};
    }
}

std::vector<IndustryRanking::Strip> IndustryRanking::strips(Grid grid, int r) const
{
    std::vector<Strip> out;
    if (r < 0 || r >= rowCount(grid))
        return out;
    // One strip per used slot in slot order, its width the percentage clamped to 0..100 and scaled
    // to 0..1; e.g. 25% gives 0.25.
    const int group = m_rows[grid][size_t(r)].groupNumber;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!m_slots[size_t(slot)].used)
            continue;
        for (const GroupStat& st : m_slots[size_t(slot)].stats[grid])
            if (st.groupNumber == group) {
                out.push_back({slotColour(slot), std::clamp(st.percent, 0.0, 100.0) / 100.0});
                break;
            }
    }
    return out;
}

bool IndustryRanking::buttonDown(int button) const
{
    return buttonSlot(button) >= 0;
}

int IndustryRanking::buttonSlot(int button) const
{
    return button >= 0 && button < kButtons ? m_buttonSlot[button] : -1;
}

int IndustryRanking::buttonsDown() const
{
    return int(std::count_if(m_buttonSlot.begin(), m_buttonSlot.end(), [](int s) { return s >= 0; }));
}

bool IndustryRanking::slotUsed(int slot) const
{
    return slot >= 0 && slot < kSlots && m_slots[size_t(slot)].used;
}

const std::vector<IndustryRanking::GroupStat>& IndustryRanking::slotStats(int slot, Grid grid) const
{
    if (!slotUsed(slot))
        return kNoStats;
    return m_slots[size_t(slot)].stats[grid];
}

std::optional<int> IndustryRanking::classTag(Grid grid, int r, const MarketStore& store) const
{
    if (r < 0 || r >= rowCount(grid))
        return std::nullopt;
    // For a General row the tag is 0x50000 + number * 256, e.g. group 3 gives 0x50300. A Detailed
    // row takes the first first-table entry whose first word begins its own first word and adds
    // the detailed number in the low byte, e.g. first entry 2 with detailed group 5 gives 0x50205.
    // Positions stop at 255 so that each number fits its byte.
    const int index = m_rows[grid][size_t(r)].groupNumber - 1;
    const auto& first = store.groupTable1();
    const auto& second = store.groupTable2();
    if (grid == General) {
        if (index < 0 || index >= int(first.size()) || index >= 255)
            return std::nullopt;
        return 0x50000 + (index + 1) * 256;
    }
    if (index < 0 || index >= int(second.size()) || index >= 255)
        return std::nullopt;
    const QByteArrayView word = fixedFieldView(second[size_t(index)].first);
    for (size_t f = 0; f < first.size() && f < 255; ++f)
        if (beginsWith(word, fixedFieldView(first[f].first)))
            return 0x50000 + int(f + 1) * 256 + (index + 1);
    return std::nullopt;
}

}  // namespace screening

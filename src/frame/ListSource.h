#pragma once

// Where a function window's stock list comes from: the stock directory and its slices,
// the user groups, the reference and screening lists, the lists of the frame's ranking
// and list windows. A list command takes the entries of one source.

namespace funcwin {

struct ListSource {
    enum class Kind {
        UserGroup,        // index 0..9; -1: the group whose menu item carries the check
        StockDirectory,
        IndexList,
        ReferenceBuy,
        ReferenceSell,
        ScreeningSlot,    // index 0..19
        RankingPlus,      // index: ranking window R0..R10 (its plus list)
        RankingMinus,     // index: ranking window R0..R10 (its minus list)
        WindowList,       // index: list window L2..L4 (ids 102..104)
        PrefixByte,       // index: the market-prefix byte the keys begin with
        ClassTag,         // index: class tag (market group << 16 | position << 8 | group number)
        KindClass,        // index: market kind, sub: its sub-kind (kUnknownSub / kAnySub)
    };
    static constexpr int kUnknownSub = -1;   // the sub-kinds no class item names
    static constexpr int kAnySub = -2;       // every sub-kind of the kind

    Kind kind = Kind::UserGroup;
    int index = 0;
    int sub = 0;

    static constexpr ListSource userGroup(int group) { return {Kind::UserGroup, group, 0}; }
    static constexpr ListSource of(Kind kind, int index = 0, int sub = 0) { return {kind, index, sub}; }
    friend constexpr bool operator==(const ListSource&, const ListSource&) = default;
};

}  // namespace funcwin

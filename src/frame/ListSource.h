#pragma once

// Where a function window's stock list comes from: the stock directory and its slices,
// the user groups, the reference and screening lists, the lists of the frame's ranking
// and list windows. A list command takes the entries of one source.

namespace funcwin {

struct ListSource {
    enum class Kind {
        UserGroup,        // index 0..9
        StockDirectory,
        IndexList,
        ReferenceBuy,
        ReferenceSell,
        ScreeningSlot,    // index 0..19
    };

    Kind kind = Kind::UserGroup;
    int index = 0;

    static constexpr ListSource userGroup(int group) { return {Kind::UserGroup, group}; }
    friend constexpr bool operator==(const ListSource&, const ListSource&) = default;
};

}  // namespace funcwin

#pragma once

// The pages of a function window, in tab order.

namespace funcwin {

enum class Page : int {
    Quote = 0,
    Minute1,
    Minute2,
    Day,
    Message,
    Tick,
    Trading,
    Announcement,
    Basic,
    Virtual,
};
inline constexpr int kPageCount = 10;

}  // namespace funcwin

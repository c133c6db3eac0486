#pragma once

#include <cstddef>
#include <cstdint>

// The byte scramblers this program shares with its peers. Each constant lives here
// and nowhere else: the decision server uses the same stream constants, and files
// written with one file pair are unreadable with another.
namespace scramble {

// Stream between client and server. Server-to-client bytes are XORed with
// kServerXor after kAdd was added; client-to-server bytes with kClientXor.
inline constexpr std::uint8_t kStreamAdd = 0x3B;
inline constexpr std::uint8_t kServerXor = 0x6D;
inline constexpr std::uint8_t kClientXor = 0xC5;

// Data files and stored addresses.
inline constexpr std::uint8_t kFileAdd = 0x29;
inline constexpr std::uint8_t kFileXor = 0x93;

// Client side of the stream.
constexpr std::uint8_t unscrambleFromServer(std::uint8_t b) { return std::uint8_t((b ^ kServerXor) - kStreamAdd); }
constexpr std::uint8_t scrambleToServer(std::uint8_t b) { return std::uint8_t((b + kStreamAdd) ^ kClientXor); }
// Server side of the stream (the demo server).
constexpr std::uint8_t scrambleToClient(std::uint8_t b) { return std::uint8_t((b + kStreamAdd) ^ kServerXor); }
constexpr std::uint8_t unscrambleFromClient(std::uint8_t b) { return std::uint8_t((b ^ kClientXor) - kStreamAdd); }

constexpr std::uint8_t scrambleFileByte(std::uint8_t b) { return std::uint8_t((b + kFileAdd) ^ kFileXor); }
constexpr std::uint8_t unscrambleFileByte(std::uint8_t b) { return std::uint8_t((b ^ kFileXor) - kFileAdd); }

template <std::uint8_t (*F)(std::uint8_t)>
inline void apply(void* data, std::size_t n) {
    auto* p = static_cast<std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i)
        p[i] = F(p[i]);
}

static_assert(unscrambleFromServer(scrambleToClient(0xA7)) == 0xA7);
static_assert(unscrambleFromClient(scrambleToServer(0x08)) == 0x08);
static_assert(unscrambleFileByte(scrambleFileByte(0xFF)) == 0xFF);

}  // namespace scramble

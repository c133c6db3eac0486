#pragma once

// The protection of the addresses of the basic-data and virtual-trading pages, shared
// with the web service: the salt word of the basic-data digest and the ten key bytes of
// the query scrambling (index i: each byte XOR key[i], then i added). The built-in
// values are defaults: the settings may hold others ("WebSalt" and "WebKey", twenty
// hexadecimal digits, under "Setup" of the application key).

#include <QByteArray>

#include <array>
#include <cstdint>

namespace web {

inline constexpr char kDefaultSalt[] = "velonq";
inline constexpr std::array<std::uint8_t, 10> kDefaultKey = {0x5A, 0xC3, 0x17, 0x8E, 0x21, 0xB4, 0x6D, 0xF0, 0x39, 0x92};
// The partner site that takes the stock key directly (Taiwan-mode basic data).
inline constexpr char kPartnerHost[] = "partner.velonquist.example";

struct AddressProtection {
    QByteArray salt = kDefaultSalt;
    std::array<std::uint8_t, 10> key = kDefaultKey;

    // From the settings; a missing or malformed value keeps its default (a salt must
    // be 1..32 letters or digits, a key exactly twenty hexadecimal digits).
    static AddressProtection fromSettings();
};

// Undoes the scrambled percent-encoding of a query (index i): "%XX" and plain bytes
// back to the bytes the sender had. Nothing for a malformed escape or an index outside
// 0..9. The web service's side of the scrambling.
bool unscrambleQuery(const QByteArray& encoded, int index, const std::array<std::uint8_t, 10>& key, QByteArray* out);

}  // namespace web

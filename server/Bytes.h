#pragma once

// Little-endian writers for the binary parts of payloads.

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace demo::bytes {

template <class T>
inline void put(QByteArray& out, T value)
{
    static_assert(std::is_arithmetic_v<T>);
    char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));  // the host is little-endian (checked below)
    out.append(b, qsizetype(sizeof(T)));
}

inline void putI16(QByteArray& out, std::int16_t v) { put(out, v); }
inline void putU16(QByteArray& out, std::uint16_t v) { put(out, v); }
inline void putI32(QByteArray& out, std::int32_t v) { put(out, v); }
inline void putU32(QByteArray& out, std::uint32_t v) { put(out, v); }
inline void putF32(QByteArray& out, float v) { put(out, v); }
inline void putF64(QByteArray& out, double v) { put(out, v); }

// A fixed-size text field: the text cut to size - 1 bytes (whole characters of a
// double-byte code page), then NULs.
inline void putText(QByteArray& out, const QByteArray& text, int size)
{
    int n = int(std::min<qsizetype>(text.size(), size - 1));
    // Do not end on the lead byte of a double-byte character.
    int lead = 0;
    for (int i = 0; i < n; ++i) {
        if (std::uint8_t(text[i]) >= 0x80) {
            if (i + 1 >= n) {
                lead = 1;
                break;
            }
            ++i;
        }
    }
    n -= lead;
    out.append(text.constData(), n);
    out.append(QByteArray(size - n, '\0'));
}

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "payload writers assume a little-endian host");

}  // namespace demo::bytes

#pragma once

// A zlib stream (2-byte head 0x78 0x01, deflate data, Adler-32) whose deflate data
// is one dynamic-Huffman block of literals only: no back-references, so it costs a
// byte count, a code build and one table look-up per byte. On rows of decimal digits
// it is within a few per cent of zlib's fastest level at a fraction of its time;
// on text with long repeats it compresses far less. Any zlib inflater reads it.
// When Huffman coding would not make the data smaller, stored blocks are written.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace demo::literaldeflate {

// Longest code of each alphabet (deflate's limits).
inline constexpr int kMaxLiteralBits = 15;
inline constexpr int kMaxCodeLengthBits = 7;

// Appends the zlib stream of `plain` to `out`.
void appendZlib(QByteArrayView plain, QByteArray& out);

// Huffman code lengths for `n` symbols with the given frequencies, none longer than
// `limit`: zero for unused symbols; a complete code whenever two or more symbols are
// used (one used symbol gets length 1). Exposed for tests.
void codeLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths);

}  // namespace demo::literaldeflate

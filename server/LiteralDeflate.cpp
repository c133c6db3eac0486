#include "server/LiteralDeflate.h"

#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace demo::literaldeflate {
namespace {

constexpr int kLiterals = 257;   // bytes 0..255 and the end of block (256)
constexpr int kEndOfBlock = 256;
constexpr int kCodeLengthSymbols = 19;
// Order in which the code-length code's lengths are sent.
constexpr int kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
// Two distance codes of one bit: the block uses no distance, but a complete
// distance code is what every inflater accepts.
constexpr int kDistanceCodes = 2;
constexpr int kStoredMax = 65535;

// Huffman depths of the used symbols, without a length limit. `syms` are the used
// symbols sorted by rising frequency (ties by symbol, so the result is the same on
// every run).
void huffmanDepths(const std::uint32_t* freq, const int* syms, int used, std::uint8_t* depthOut)
{
    // Two-queue construction: leaves in frequency order, internal nodes in creation
    // order (their weights never fall).
    constexpr int kMaxNodes = 2 * 288;
    std::uint64_t weight[kMaxNodes];
    int parent[kMaxNodes];
    for (int i = 0; i < used; ++i)
        weight[i] = freq[syms[i]];
    int leaf = 0, inner = used, next = used;
    auto take = [&] {
        if (leaf < used && (inner >= next || weight[leaf] <= weight[inner]))
            return leaf++;
        return inner++;
    };
    while (next < 2 * used - 1) {
        const int a = take();
        const int b = take();
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
        ++next;
    }
    // The root is the last node; a node's parent always comes after it.
    int depth[kMaxNodes];
    depth[next - 1] = 0;
    for (int i = next - 2; i >= 0; --i)
        depth[i] = depth[parent[i]] + 1;
    for (int i = 0; i < used; ++i)
        depthOut[i] = std::uint8_t(std::min(depth[i], 255));
}

// Canonical codes for the lengths, bit-reversed for the LSB-first bit order.
void canonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes)
{
    int count[16] = {};
    for (int i = 0; i < n; ++i)
        ++count[lengths[i]];
    count[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int i = 0; i < n; ++i) {
        const int len = lengths[i];
        if (len == 0) {
            codes[i] = 0;
            continue;
        }
        int c = next[len]++;
        int reversed = 0;
        for (int b = 0; b < len; ++b) {
            reversed = (reversed << 1) | (c & 1);
            c >>= 1;
        }
        codes[i] = std::uint16_t(reversed);
    }
}

class BitWriter {
public:
    explicit BitWriter(std::uint8_t* at)
        : m_at(at)
    {
    }
    // Up to 32 bits at a time; fewer than 32 stay pending between calls, so the
    // 64-bit buffer never overflows.
    void put(std::uint32_t value, int bits)
    {
        m_buf |= std::uint64_t(value) << m_count;
        m_count += bits;
        if (m_count >= 32)
            store32();
    }
    // Pads to a byte and returns the end of the written bytes.
    std::uint8_t* finish()
    {
        while (m_count > 0) {
            *m_at++ = std::uint8_t(m_buf);
            m_buf >>= 8;
            m_count -= 8;
        }
        m_count = 0;
        return m_at;
    }

private:
    void store32()
    {
        const std::uint32_t low = std::uint32_t(m_buf);
        m_at[0] = std::uint8_t(low);
        m_at[1] = std::uint8_t(low >> 8);
        m_at[2] = std::uint8_t(low >> 16);
        m_at[3] = std::uint8_t(low >> 24);
        m_at += 4;
        m_buf >>= 32;
        m_count -= 32;
    }

    std::uint8_t* m_at;
    std::uint64_t m_buf = 0;
    int m_count = 0;
};

// The code-length sequence, run-length coded with the symbols 16 (repeat the previous
// length 3..6 times), 17 (3..10 zeros) and 18 (11..138 zeros).
struct RunSymbol {
    std::uint8_t symbol;
    std::uint8_t extra;      // value of the extra bits
};

int runLengthCode(const std::uint8_t* lengths, int n, RunSymbol* out)
{
    int k = 0;
    int i = 0;
    while (i < n) {
        const std::uint8_t v = lengths[i];
        int run = 1;
        while (i + run < n && lengths[i + run] == v)
            ++run;
        i += run;
        if (v == 0) {
            while (run >= 11) {
                const int r = std::min(run, 138);
                out[k++] = {18, std::uint8_t(r - 11)};
                run -= r;
            }
            if (run >= 3) {
                out[k++] = {17, std::uint8_t(run - 3)};
                run = 0;
            }
            while (run-- > 0)
                out[k++] = {0, 0};
        } else {
            out[k++] = {v, 0};
            --run;
            while (run >= 3) {
                const int r = std::min(run, 6);
                out[k++] = {16, std::uint8_t(r - 3)};
                run -= r;
            }
            while (run-- > 0)
                out[k++] = {v, 0};
        }
    }
    return k;
}

int extraBits(int symbol)
{
    return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0;
}

void appendBigEndian32(std::uint8_t* at, std::uint32_t v)
{
    at[0] = std::uint8_t(v >> 24);
    at[1] = std::uint8_t(v >> 16);
    at[2] = std::uint8_t(v >> 8);
    at[3] = std::uint8_t(v);
}

}  // namespace

void codeLengths(const std::uint32_t* freq, int n, int limit, std::uint8_t* lengths)
{
    Q_ASSERT(n <= 288);
    std::fill(lengths, lengths + n, std::uint8_t(0));
    int syms[288];
    int used = 0;
    for (int i = 0; i < n && used < 288; ++i)
        if (freq[i] > 0)
            syms[used++] = i;
    if (used == 0)
        return;
    if (used == 1) {
        lengths[syms[0]] = 1;
        return;
    }
    std::uint32_t scaled[288];
    for (int i = 0; i < n && i < 288; ++i)
        scaled[i] = freq[i];
    for (;;) {
        std::sort(syms, syms + used, [&](int a, int b) { return scaled[a] != scaled[b] ? scaled[a] < scaled[b] : a < b; });
        std::uint8_t depth[288];
        huffmanDepths(scaled, syms, used, depth);
        const int deepest = *std::max_element(depth, depth + used);
        if (deepest <= limit) {
            for (int i = 0; i < used; ++i)
                lengths[syms[i]] = depth[i];
            return;
        }
        // Too deep: flatten the frequencies and build again. Each round halves them
        // (used symbols stay at 1 or more), so all become equal, and the code
        // balanced, after a few rounds at most.
        for (int i = 0; i < used; ++i)
            scaled[syms[i]] = std::max<std::uint32_t>(1, scaled[syms[i]] >> 1);
    }
}

void appendZlib(QByteArrayView plain, QByteArray& out)
{
    const std::size_t n = std::size_t(plain.size());
    const auto* in = reinterpret_cast<const std::uint8_t*>(plain.data());
    const std::uint32_t adler = std::uint32_t(adler32(adler32(0, nullptr, 0), in, uInt(n)));

    // Literal frequencies, four counters so that neighbouring equal bytes do not wait
    // on each other.
    std::uint32_t counts[4][256] = {};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++counts[0][in[i]];
        ++counts[1][in[i + 1]];
        ++counts[2][in[i + 2]];
        ++counts[3][in[i + 3]];
    }
    for (; i < n; ++i)
        ++counts[0][in[i]];
    std::uint32_t freq[kLiterals];
    for (int s = 0; s < 256; ++s)
        freq[s] = counts[0][s] + counts[1][s] + counts[2][s] + counts[3][s];
    freq[kEndOfBlock] = 1;

    std::uint8_t litLen[kLiterals];
    codeLengths(freq, kLiterals, kMaxLiteralBits, litLen);
    std::uint16_t litCode[kLiterals];
    canonicalCodes(litLen, kLiterals, litCode);

    // The header's lengths: the literal code, then the two distance codes.
    std::uint8_t allLengths[kLiterals + kDistanceCodes];
    std::memcpy(allLengths, litLen, kLiterals);
    allLengths[kLiterals] = 1;
    allLengths[kLiterals + 1] = 1;
    RunSymbol runs[kLiterals + kDistanceCodes];
    const int runCount = runLengthCode(allLengths, kLiterals + kDistanceCodes, runs);

    std::uint32_t clFreq[kCodeLengthSymbols] = {};
    for (int k = 0; k < runCount; ++k)
        ++clFreq[runs[k].symbol];
    std::uint8_t clLen[kCodeLengthSymbols];
    codeLengths(clFreq, kCodeLengthSymbols, kMaxCodeLengthBits, clLen);
    {
        // The code-length code must be complete: a lone symbol gets a partner.
        int usedCl = 0;
        for (int s = 0; s < kCodeLengthSymbols; ++s)
            usedCl += clLen[s] ? 1 : 0;
        if (usedCl == 1)
            clLen[clLen[0] ? 1 : 0] = 1;
    }
    std::uint16_t clCode[kCodeLengthSymbols];
    canonicalCodes(clLen, kCodeLengthSymbols, clCode);
    int hclen = kCodeLengthSymbols;
    while (hclen > 4 && clLen[kCodeLengthOrder[hclen - 1]] == 0)
        --hclen;

    // Size of the Huffman block, in bits, to compare with stored blocks.
    std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(hclen);
    for (int k = 0; k < runCount; ++k)
        bits += clLen[runs[k].symbol] + extraBits(runs[k].symbol);
    for (int s = 0; s < kLiterals; ++s)
        bits += std::uint64_t(freq[s]) * litLen[s];
    const std::uint64_t huffmanBytes = (bits + 7) / 8;
    const std::uint64_t storedBytes = n + 5 * std::max<std::uint64_t>(1, (n + kStoredMax - 1) / kStoredMax);

    const qsizetype start = out.size();
    if (storedBytes <= huffmanBytes) {
        out.resize(start + qsizetype(2 + storedBytes + 4));
        auto* p = reinterpret_cast<std::uint8_t*>(out.data() + start);
        *p++ = 0x78;
        *p++ = 0x01;
        std::size_t done = 0;
        do {
            const std::size_t len = std::min<std::size_t>(kStoredMax, n - done);
            const bool last = done + len == n;
            *p++ = last ? 1 : 0;   // BFINAL, BTYPE 00, then padding to the byte
            *p++ = std::uint8_t(len);
            *p++ = std::uint8_t(len >> 8);
            *p++ = std::uint8_t(~len);
            *p++ = std::uint8_t(~len >> 8);
            if (len > 0)
                std::memcpy(p, in + done, len);
            p += len;
            done += len;
        } while (done < n);
        appendBigEndian32(p, adler);
        return;
    }

    // 2 head bytes, the block, 4 check bytes, and room for the writer's last 32-bit store.
    out.resize(start + qsizetype(2 + huffmanBytes + 4 + 8));
    auto* head = reinterpret_cast<std::uint8_t*>(out.data() + start);
    head[0] = 0x78;
    head[1] = 0x01;
    BitWriter w(head + 2);
    w.put(1, 1);   // BFINAL
    w.put(2, 2);   // BTYPE 10: dynamic Huffman codes
    w.put(kLiterals - 257, 5);
    w.put(kDistanceCodes - 1, 5);
    w.put(std::uint32_t(hclen - 4), 4);
    for (int k = 0; k < hclen; ++k)
        w.put(clLen[kCodeLengthOrder[k]], 3);
    for (int k = 0; k < runCount; ++k) {
        const int s = runs[k].symbol;
        w.put(clCode[s], clLen[s]);
        if (const int e = extraBits(s))
            w.put(runs[k].extra, e);
    }
    for (std::size_t k = 0; k < n; ++k)
        w.put(litCode[in[k]], litLen[in[k]]);
    w.put(litCode[kEndOfBlock], litLen[kEndOfBlock]);
    std::uint8_t* end = w.finish();
    appendBigEndian32(end, adler);
    out.resize(qsizetype(end + 4 - reinterpret_cast<std::uint8_t*>(out.data())));
}

}  // namespace demo::literaldeflate

/*
 * Tests use these doubles to drive the link code without a network. They push server bytes into
 * FakeSocket::pending, read what the code sent back from written, and set ManualClock::now to move
 * time. scrambled, zlibPacked, lzoPacked and zframe build bytes the way the server sends them. The
 * Recording sinks keep each delivery so the test can check them afterwards.
 */
#pragma once

// Test doubles shared by the link tests: a socket fed chunk by chunk, a manual
// clock, recording sinks, and payload compression as the server does it.

#include "foundation/Lzo1xCompressor.h"
#include "foundation/Scramblers.h"
#include "foundation/ZlibCodec.h"
#include "link/LinkProtocol.h"
#include "link/LinkSocket.h"
#include "link/ListMessages.h"
#include "link/ServerParser.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstring>

// A socket that needs no network: reads drain pending, writes pile up in written, and close is
// only counted.
struct FakeSocket : LinkSocket {
    QByteArray pending;
    QByteArray written;
    bool connected = true;
    int closes = 0;
    int reads = 0;

    bool isConnected() const override { return connected; }
    qint64 bytesAvailable() const override { return pending.size(); }
    // Each call copies at most maxSize bytes from the front of pending, removes them and counts
    // the read. With nothing pending it returns 0.
    qint64 read(char* data, qint64 maxSize) override
    {
        ++reads;
        const qint64 n = std::min<qint64>(maxSize, pending.size());
        std::memcpy(data, pending.constData(), size_t(n));
        pending.remove(0, n);
        return n;
    }
    // Every write is accepted in full, so the code under test never sees a partial write.
    qint64 write(const char* data, qint64 size) override
    {
        written.append(data, size);
        return size;
    }
    // After close, isConnected reports false; closing twice is simply counted twice.
    void close() override
    {
        ++closes;
        connected = false;
    }
};

struct ManualClock {
    // Starts at a nonzero time so that code reading the clock never sees zero.
    qint64 now = 1'000'000;
    wire::Clock fn()
    {
        // The lambda captures this, so the clock must outlive every Clock made from it.
        return [this] { return now; };
    }
};

// Bytes as the server puts them on the wire.
inline QByteArray scrambled(QByteArray bytes)
{
    // Scrambles the copy in place in the server-to-client direction and returns it.
    scramble::apply<scramble::scrambleToClient>(bytes.data(), size_t(bytes.size()));
    return bytes;
}

inline QByteArray zlibPacked(const QByteArray& plain)
{
    // Dereferences the compressor's result without checking it.
    return *zlibCompress(plain);
}

inline QByteArray lzoPacked(const QByteArray& plain)
{
    W_LZO1X_Compressor codec(1);
    return codec.compress(plain);
}

// Raw frame (unscrambled) around a zlib-compressed payload.
inline QByteArray zframe(int type, const QByteArray& plain)
{
    // The frame is built around the compressed payload and comes back unscrambled; pass it through
    // scrambled to get wire bytes.
    return wire::frameServerMessage(type, zlibPacked(plain));
}

struct Delivery {
    WindowData channel;
    int kind;
    QByteArray payload;
};

struct RecordingWindow : FunctionWindowSink {
    QList<Delivery> got;
    // The view is copied to owned bytes, since it may not stay valid after the call.
    void onServerData(WindowData channel, int kind, QByteArrayView payload) override
    {
        got.append({channel, kind, payload.toByteArray()});
    }
};

// Keeps each type and payload pair in the order they arrive.
struct RecordingPayloads : PayloadSink {
    QList<QPair<int, QByteArray>> got;
    void onPayload(int type, QByteArrayView payload) override { got.append({type, payload.toByteArray()}); }
};

// Type and result are kept in two lists, matched by index.
struct RecordingLists : ListWindowSink {
    QList<int> types;
    QList<ListMessageResult> results;
    void onListMessage(int type, const ListMessageResult& result) override
    {
        types.append(type);
        results.append(result);
    }
};

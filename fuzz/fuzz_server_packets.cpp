// The demo server's reader of client packets fed arbitrary bytes in chunks whose sizes
// come from the input. The first byte picks the mode:
//   bit 0: POST tunnel heads accepted between packets
//   bit 1 (without bit 0): the data bytes are taken as plain packet bytes and scrambled
//          before feeding, so markers, codes and lengths can be written directly
// Then repeatedly: a length byte (n = byte % 32 + 1) and up to n data bytes, fed as one
// chunk. Every packet the reader delivers must respect its size limits; a reader that
// reported a bad head stays failed and delivers nothing more.
#include "server/ServerWire.h"

#include "foundation/Scramblers.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void check(demo::ClientPacketReader& reader, bool* failedSeen)
{
    using Event = demo::ClientPacketReader::Event;
    for (const Event& e : reader.takeEvents()) {
        if (*failedSeen)
            std::abort();  // nothing after a bad head
        switch (e.kind) {
        case Event::Packet:
            if (e.packet.kind == demo::ClientPacket::Text && e.packet.body.size() > 255)
                std::abort();
            if (e.packet.kind == demo::ClientPacket::Binary && e.packet.body.size() > demo::ClientPacketReader::kMaxInflated)
                std::abort();
            break;
        case Event::PostHead:
            if (e.contentLength < -1 || e.contentLength > demo::ClientPacketReader::kMaxBinaryLength + 8 || e.detail.size() > demo::ClientPacketReader::kMaxHeadBytes)
                std::abort();
            break;
        case Event::SkippedBytes:
            if (e.count <= 0)
                std::abort();
            break;
        case Event::BadHead:
            *failedSeen = true;
            break;
        case Event::BadPacket:
            break;
        }
    }
    if (reader.failed() != *failedSeen)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool tunnel = data[0] & 1;
    const bool plain = data[0] & 2;
    demo::ClientPacketReader reader(tunnel);
    bool failedSeen = false;
    std::size_t at = 1;
    while (at < size) {
        const std::size_t n = std::size_t(data[at++] % 32) + 1;
        QByteArray chunk(reinterpret_cast<const char*>(data + at), qsizetype(std::min(n, size - at)));
        at += std::size_t(chunk.size());
        if (plain && !tunnel)
            for (char& c : chunk)
                c = char(scramble::scrambleToServer(std::uint8_t(c)));
        reader.feed(chunk);
        check(reader, &failedSeen);
    }
    return 0;
}

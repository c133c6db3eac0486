// The payload handlers of the parser that read texts from the server, fed with
// arbitrary (already decompressed) payloads. The first byte picks the handler:
// login reply (0), server settings (253), provider list (239), redirect (255),
// alert texts (29), notices (240, 241), scrolling texts (104); its high bits pick
// China mode and GB display. The rest of the input is the payload.
#include "link/ClientRead.h"
#include "link/ServerParser.h"
#include "link/ServerSettings.h"
#include "market/MarketStore.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const int kTypes[] = {0, 253, 239, 255, 29, 240, 241, 104};
    const int type = kTypes[data[0] % 8];
    const bool china = data[0] & 0x40;
    const bool gb = data[0] & 0x80;
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    static MarketStore store;
    static ReceiveRing ring;
    static AlertBeep beep;
    store.setChinaMode(china);
    ServerParser parser(ring, store, [] { return qint64(0); });
    parser.setRegistryKey(QString());
    parser.setAlertBeep(&beep);
    parser.setTextMode(china, gb, !china);
    parser.dispatchDecompressed(type, payload);

    // Invariants of what was parsed.
    const ServerSettings& s = parser.settings();
    if (s.helpEntries.size() > ServerSettings::kMaxHelpEntries || s.protectors.size() > ServerSettings::kMaxProtectorEntries)
        std::abort();
    if (s.noticeInterval <= 0)
        std::abort();
    if (parser.providers().size() > ServerParser::kMaxProviders)
        std::abort();
    if (parser.login().statusText.size() > ServerParser::kMaxStatusText)
        std::abort();
    QString host;
    quint16 port = 0;
    if (ServerParser::parseRedirectTarget(payload, &host, &port)) {
        if (port == 0 || host.isEmpty() || host.size() > 255)
            std::abort();
        for (QChar c : host) {
            if (c.unicode() < 0x21 || c.unicode() > 0x7E)
                std::abort();
        }
    }
    return 0;
}

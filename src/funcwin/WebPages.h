#pragma once

// The addresses of a function window's three web pages: the announcement page (F9),
// the basic-data page (F10) and the virtual-trading page (F11). The server supplies
// the addresses (settings section 3); the window completes them with the current
// stock and the login name. Every value put into an address is percent-encoded, and
// an address that already holds "?" is extended with "&". The basic-data and
// virtual-trading queries carry a digest or are scrambled with the shared protection
// (foundation/WebProtection.h) so that the web service can trust them.

#include "foundation/WebProtection.h"
#include "market/MarketStore.h"

#include <QByteArray>

#include <optional>

namespace funcwin::web {

// The server's addresses, as stored.
struct WebAddresses {
    QByteArray announcement;   // "QV_ANNOUNCEMENT", with the login name already appended
    QByteArray baseBasic;      // "BASEBASIC"
    QByteArray newProBasic;    // "NEWPROBASIC"
    QByteArray newBasic;       // "NEWBASIC"
    QByteArray virtualTrade;   // "VIRTUALTRADE"
};

struct PageVisibility {
    bool announcement = false;
    bool basic = false;
    bool virtualTrade = false;
};

// Announcement: 6 characters or more; basic data: one of the three longer than 5;
// virtual trading: longer than 5.
PageVisibility pageVisibility(const WebAddresses& a);

// 'S' for a Shanghai stock (the key's market-prefix byte decodes to kind 1), else 'Z'.
char marketLetter(const STOCK_NAME& stock);

// What goes into the basic-data address besides the server's address.
struct BasicInput {
    STOCK_NAME stock{};
    QByteArray loginName;     // as typed in the login dialog (the mode's code page)
    int dayOfMonth = 1;       // local date
    bool chinaMode = true;
    int scrambleIndex = 0;    // 0..9, drawn at random by the caller
};

// The address the basic-data page loads; nothing when there is none to load (no
// usable address, no stock).
std::optional<QByteArray> basicAddress(const WebAddresses& a, const BasicInput& in,
                                       const ::web::AddressProtection& protection);
// The address the virtual-trading page loads ("?SID=i" or "&SID=i", then the
// scrambled "&R=NORMAL&ID=<login>"); nothing without an address.
std::optional<QByteArray> virtualAddress(const WebAddresses& a, const QByteArray& loginName, int scrambleIndex,
                                         const ::web::AddressProtection& protection);

// A value for an address: plain percent-encoding (cut to what the encoder takes).
QByteArray encodeValue(const QByteArray& value);

}  // namespace funcwin::web

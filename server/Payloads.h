#pragma once

// Plain (uncompressed) payloads of the server messages, built from the market and
// an account. Each builder returns the bytes exactly as the client's parser reads
// them after decompression; the session frames and compresses them.

#include "server/Accounts.h"
#include "server/Market.h"

#include "foundation/Protocol.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <vector>

namespace demo::payload {

// Largest plain payload a builder emits in one message: even incompressible, it fits
// one frame with either codec (LZO1X worst case n + n/16 + 67).
inline constexpr int kMaxPartBytes = 30000;

// ---- numbers -----------------------------------------------------------------------
// Decimal text of a P-units price ("12.34"); C locale, no exponent.
QByteArray priceText(std::int64_t units, int decimals);
QByteArray fixed2(double value);

// ---- session (type 0, 28) ----------------------------------------------------------------
// Status token of a successful login: "使用中", plus "盘后" / "盤後" after hours.
QByteArray loginStatusOk(const Market& m, bool afterHours);
// Reasons a login is refused.
enum class Refusal { Refused, Malformed };
QByteArray loginStatusRefused(const Market& m, Refusal why);
// "status;newest;g,name,K,K...;" — the groups with a name or keys, in index order.
QByteArray loginReply(const QByteArray& status, const QByteArray& newestVersion, const QList<UserGroup>& groups);
// Group the server offers an account that has stored none: group 0 with a few
// well-known stocks.
QList<UserGroup> starterGroups(const Market& m);
QByteArray userBlock(const Account& account);  // type 28: the 4560 bytes as kept

// ---- directory and store messages ----------------------------------------------------------
// One 237 record: "kind,sub,group,dec,code,name\x01".
QByteArray directoryRecord(const DemoStock& s);
// Type 237 in parts of at most maxPartBytes: "total,parts,index," then records.
QList<QByteArray> directoryParts(const Market& m, int maxPartBytes = kMaxPartBytes);
QByteArray states(const Market& m);                  // 254
QList<QByteArray> screeningLists(const Market& m);   // 30, one per slot (China mode)
QList<QByteArray> commonLists(const Market& m);      // 200
QByteArray providers();                              // 239
// 253: sections 0..4. Section 4 holds the group name tables.
// Section 3 carries `webAddresses` (the demo web site's lines) when given, else short
// values that switch the web features off.
QByteArray serverSettings(const Market& m, int section, const QByteArray& webAddresses = {});
QByteArray scrollingText(const Market& m, int section);   // 104
QByteArray taggedNotice(const Market& m);                 // 240
QByteArray plainNotice(const QByteArray& text);           // 241

// ---- list messages ------------------------------------------------------------------------
QByteArray energyRanking(const Market& m, bool intraday);     // 4 / 7
QByteArray buySellLists(const Market& m);                     // 8
QByteArray gainList(const Market& m, bool byPercent);         // 10 / 11
QByteArray screeningResults(const Market& m, bool realTime);  // 15
QByteArray pickLists(const Market& m);                        // 22
QList<QByteArray> userPickLists(const Market& m);             // 26

// ---- alerts (29) --------------------------------------------------------------------------
// "\x1b" K " " message; the message starts with the code.
QByteArray alertText(const Market& m, int index, const QByteArray& message);
// Market signal of a stock for an alert: "参考买进" and the like, with the price.
QByteArray signalAlert(const Market& m, int index);
// One alert text for every record of the table whose condition holds now and did not
// hold at the last evaluation (`fired` keeps the record bits already reported).
QList<QByteArray> evaluateAlerts(const Market& m, const QList<AlertRecord>& table, QHash<QByteArray, int>* fired);

// ---- quotes -------------------------------------------------------------------------------
QByteArray quoteRow(const Market& m, int index);                 // one type-21 record (33 fields, ';')
QByteArray quoteRows(const Market& m, const QList<int>& indexes); // 21
// 110 sub-kind 1: 0x01 then one record per stock; records kept under 1024 bytes.
QByteArray quoteUpdates(const Market& m, const QList<int>& indexes);
QByteArray quoteUpdateRecord(const Market& m, int index);
// 110 sub-kind 2: 0x02 then "E,A,B,N,R,U,D" records.
QByteArray listPrices(const Market& m, const QList<int>& indexes);

// The quote records of each stock formatted once per revision of the stock (see
// DemoStock::revision): a page asked for again, by any window of any connection, is
// copied together instead of formatted. The results equal quoteRows / quoteUpdates.
class QuoteCache {
public:
    const QByteArray& row(const Market& m, int index);
    const QByteArray& updateRecord(const Market& m, int index);
    QByteArray rows(const Market& m, const QList<int>& indexes);     // 21
    QByteArray updates(const Market& m, const QList<int>& indexes);  // 110 sub-kind 1

private:
    struct Entry {
        std::uint64_t revision = 0;   // 0: never formatted (revisions start at 1)
        QByteArray text;
    };
    static const QByteArray& lookup(std::vector<Entry>& entries, const Market& m, int index,
                                    QByteArray (*format)(const Market&, int));
    std::vector<Entry> m_rows;
    std::vector<Entry> m_updates;
};

}  // namespace demo::payload

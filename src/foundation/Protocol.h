#pragma once

// The wire protocol between the client and the decision server, in one table: the
// version text, the frame of a server message, the server's message types and the
// sub-kinds that travel in their payloads, the client's command codes and packet
// markers, and the limits that follow from them. The client's receive path, parser
// and command sender and the demo server all take their numbers from here.

#include <cstdint>
#include <limits>

namespace proto {

// ---- version and tags ----------------------------------------------------------------

// Client protocol version: sent in every keep-alive, compared as a decimal number.
inline constexpr char kClientVersion[] = "2.209";
// A version text as the number the rules compare ("1.18" gives 1.18).
constexpr double versionNumber(const char* text)
{
    double whole = 0, fraction = 0, scale = 1;
    bool afterPoint = false;
    for (; *text; ++text) {
        if (*text == '.')
            afterPoint = true;
        else if (afterPoint)
            fraction += (*text - '0') * (scale /= 10);
        else
            whole = whole * 10 + (*text - '0');
    }
    return whole + fraction;
}
// The protocol version as a number: the version-dependent rules (key conversions,
// period fields) compare the server's version with their thresholds.
inline constexpr double kProtocolVersion = versionNumber(kClientVersion);
static_assert(kProtocolVersion > 2.208 && kProtocolVersion < 2.210);
// Product tag of this build ("%s_ABOUT" keys, the login command, notices).
inline constexpr char kProductTag[] = "QV";
// Server notices (Notice) are shown only with this prefix.
inline constexpr char kNoticeTag[] = "QVDecision";

// ---- server message frame -------------------------------------------------------------

// A sync byte, the type code (type + kTypeOffset, modulo 256), a 16-bit little-endian
// length whose high byte the reader takes as signed, then the payload. Valid lengths
// are 1..kMaxFrameLength. No checksum, no end marker.
inline constexpr std::uint8_t kSync = 0x08;
inline constexpr std::uint8_t kTypeOffset = 24;
inline constexpr int kFrameHeadSize = 4;
inline constexpr int kMaxFrameLength = std::numeric_limits<std::int16_t>::max();

// The client's receive ring and its payload buffer (bytes). A decompressed payload
// is NUL-terminated in the buffer, so it holds at most kMaxPlainPayload bytes.
inline constexpr int kRingSize = 140000;
inline constexpr int kPayloadCapacity = 140000;
inline constexpr int kMaxPlainPayload = kPayloadCapacity - 1;

// ---- server message types -------------------------------------------------------------

namespace msg {
enum Type : std::uint8_t {
    LoginReply = 0,
    StockMessage = 1,            // the message page
    DailyHistory = 2,
    DirectoryFirstForm = 3,
    EnergyDaily = 4,             // energy ranking, daily
    KeepAliveAnswer = 5,         // never compressed
    Ignored6 = 6,                // never compressed, no handler
    EnergyIntraday = 7,
    BuySellLists = 8,
    BackTest = 9,                // trading back-test data
    GainByAmount = 10,
    GainByPercent = 11,
    Ignored12 = 12,              // never compressed, no handler
    MarketTrend = 13,
    BackTest2 = 14,              // trading back-test data, second form (daily indicators)
    DailyScreening = 15,
    MinuteBars = 16,             // both minute pages
    MinuteBarsSecond = 17,       // the second minute page
    MinutePanes = 18,            // minute data of both panes
    MinutePaneSecond = 19,
    Ticks = 20,
    Quotes = 21,
    PickLists = 22,
    FuturesSynthesis = 23,
    FuturesContract = 24,
    FuturesHistory = 25,
    UserPickList = 26,
    ScreeningResult = 27,
    UserBlock = 28,
    Alerts = 29,
    DecisionScreening = 30,
    Scrolling = 104,
    DailyUpdate = 105,
    MinuteUpdate = 106,          // both minute pages
    MinuteUpdateSecond = 107,
    SmallTicks = 108,            // the small tick chart of one window
    DailyRecords = 109,          // daily records by sub-kind (daily::)
    PageData = 110,              // quote and stock-list data by sub-kind (pagedata::)
    TransactionList = 111,       // by sub-kind (trades::)
    CommonLists = 200,
    Directory = 237,
    DirectorySecondForm = 238,
    Providers = 239,
    Notice = 240,                // shown only behind kNoticeTag
    PlainNotice = 241,
    ReferenceConditions = 252,
    ServerSettings = 253,
    StockStates = 254,
    Redirect = 255,              // never compressed
};

// The types the server sends as they are and the client takes without decompression.
constexpr bool isUncompressed(int type)
{
    return type == KeepAliveAnswer || type == Ignored6 || type == Ignored12 || type == Redirect;
}
}  // namespace msg

// Sub-kinds: the first payload byte of DailyRecords (109).
namespace daily {
enum Kind : std::uint8_t {
    Columns = 1,          // bars as value columns, prepended
    Lettered = 10,        // lettered bars replacing the chart's
    LetteredOlder = 11,   // older lettered bars, prepended
    LetteredUpdate = 12,  // the last bars again
    BackTestValues = 20,  // back-test amount and rate
};
}  // namespace daily

// Sub-kinds: the first payload byte of PageData (110).
namespace pagedata {
enum Kind : std::uint8_t { QuoteUpdates = 1, ListPrices = 2 };
}  // namespace pagedata

// Sub-kinds: the first payload byte of TransactionList (111).
namespace trades {
enum Kind : std::uint8_t { Full = 1, NewTrades = 2, OlderTrades = 3 };
}  // namespace trades

// Sides of SmallTicks (108): the window's stock, or the stock shown below it.
namespace smallticks {
enum Side : int { LowerStock = 0, Stock = 1 };
}  // namespace smallticks

// Forms of MarketTrend (13): the first payload byte.
namespace trend {
enum Form : std::uint8_t { TrendOnly = 0, WithLines = 1 };
}  // namespace trend

// Sections of Scrolling (104) and of ServerSettings (253): the leading number.
namespace scrolling {
enum Section : int { Weights = 0, Messages = 1 };
}  // namespace scrolling
namespace settings {
enum Section : int { LoginMemo = 0, HelpMenu = 1, Editions = 2, WebAddresses = 3, GroupTables = 4 };
inline constexpr int kSections = GroupTables + 1;
}  // namespace settings

// Fields of DecisionScreening (30): the list class (Shanghai A and B, Shenzhen A and
// B shares) and the trigger.
namespace screening {
enum ListClass : int { ShanghaiA = 1, ShanghaiB = 2, ShenzhenA = 3, ShenzhenB = 4 };
enum Trigger : int { Amplitude = 39, RiseFallWidth = 38, RiseFallEnergy = 103 };
}  // namespace screening

// Sub-types of CommonLists (200): the first token.
namespace common {
enum SubType : int { Ignored = 1, List = 2 };
}  // namespace common

// ---- client commands -------------------------------------------------------------------

// A text packet: marker, code, one length byte, the text (no terminator).
// A binary packet: marker, code, 16-bit little-endian length of the rest, the zlib
// body, its CRC-16 (little-endian).
inline constexpr std::uint8_t kTextMarker = 0x07;
inline constexpr std::uint8_t kBinaryMarker = 0x06;
inline constexpr int kTextHeadSize = 3;
inline constexpr int kBinaryHeadSize = 4;
inline constexpr int kCrcSize = 2;
inline constexpr int kMaxCommandText = std::numeric_limits<std::uint8_t>::max();
// The client's command buffer: a binary packet stays below it.
inline constexpr int kCommandBuffer = 60000;

namespace cmd {
// The code byte after the text marker.
enum Code : std::uint8_t {
    Login = 24,
    GroupUpload = 25,
    DailyBars = 26,
    AllStock = 27,
    KeepAlive = 29,
    MinuteBars = 30,
    RealtimeEnergy = 31,
    BuySellOrSynthesis = 32,
    FuturesIndex = 33,
    GainMoney = 34,
    GainPercent = 35,
    SelectStock = 36,
    StockMessages = 37,
    Ticks = 38,
    Quotes = 39,
    SmallTickChart = 40,
    Transactions = 41,
    OlderDailyBars = 129,
    ConditionSave = 254,
    ClearContent = 255,
};

// The code byte after the binary marker.
enum BinaryCode : std::uint8_t { UserBlockUpload = 1, VisibleRows = 2 };
}  // namespace cmd

// Command texts the server tells apart by their words.
namespace text {
inline constexpr char kAllStock[] = "AllStock";
inline constexpr char kClearContent[] = "ClearContent";
inline constexpr char kBuySell[] = "Request BS";
inline constexpr char kSynthesis[] = "Request Synthesis";
inline constexpr char kGainMoney[] = "Request gain money list";
inline constexpr char kGainPercent[] = "Request gain percent list";
inline constexpr char kRealtimeEnergy[] = "Request realtime energy";
inline constexpr char kFuturesIndex[] = "Request futures index";
// "Request select stock " and one of the two Big5 words.
inline constexpr char kSelectStock[] = "Request select stock ";
inline constexpr char kRealTimeBig5[] = "\xa7\x59\xae\xc9";    // 即時
inline constexpr char kAfterHoursBig5[] = "\xbd\x4c\xab\xe1";  // 盤後
// The login text: the product tag, this letter, then "user,password".
inline constexpr char kLoginMark = 'h';
}  // namespace text

// ---- the requests of the function windows ---------------------------------------------

// What a function window asks the link for; the link turns each kind into its command.
namespace request {
enum Kind : int {
    Daily = 0,
    Minute1 = 1,
    Minute2 = 2,
    Messages = 3,
    Ticks = 4,
    Quotes = 5,
    SmallTrend = 9,
    OlderDaily = 11,
    NameListPrices = 13,
    Transactions = 15,
};
}  // namespace request

// ---- kinds of the payloads forwarded to the function windows ----------------------------

// The parser hands the payloads of some types to the function windows as page data of
// one of these kinds.
namespace forward {
enum Kind : int {
    DailyHistory = 0,
    Minute1 = 1,
    Minute2 = 2,
    StockMessage = 3,
    Ticks = 4,
    Quotes = 5,
    DailyUpdate = 6,
    Minute1Update = 7,
    Minute2Update = 8,
    SmallTicks = 9,
    DailyRecords = 10,
    PageData = 12,
    TransactionList = 14,
};
}  // namespace forward

}  // namespace proto

/*
 * Turns the receive ring's byte stream into server messages and routes each one by type. parse()
 * runs a state machine: it hunts for the sync byte, reads a type byte, then a two-byte length
 * whose high byte is signed, then copies that many payload bytes into one fixed buffer. A finished
 * frame is decompressed into a scratch buffer, with zlib when the payload starts with 'x' and LZO
 * otherwise, and the two buffers are swapped. handle() then either forwards the payload to the
 * registered function and extra windows or runs a handler. The handlers update MarketStore, save
 * data files, write settings-store keys and emit LinkEvents signals. All handlers read the same
 * payload buffer, so m_parsing blocks a second pass while one is running. A clock check closes the
 * socket when one payload takes longer than the slow-payload limit.
 */
#include "link/ServerParser.h"

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "foundation/ZlibCodec.h"
#include "link/ClientRead.h"
#include "link/LinkSocket.h"
#include "link/ListMessages.h"
#include "market/DataFiles.h"
#include "market/MarketStore.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace {

// Payload lengths kept whole inside the buffer: decompressed output must leave room
// for the terminating NUL.
constexpr std::size_t kDecompressLimit = std::size_t(proto::kMaxPlainPayload);

// Splits on ';' and drops empty pieces, so "a;;b;" gives "a" and "b". The loop runs up to i ==
// size so that a last piece with no trailing ';' is still flushed. The views point into `text` and
// are valid only while its bytes are.
QList<QByteArrayView> splitTexts(QByteArrayView text)
{
    QList<QByteArrayView> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';') {
            if (i > start)
                out.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// One delivery of a forwarded payload: the window channel and the page kind, which is 0 for every
// channel other than Page.
struct Route {
    WindowData channel;
    int kind;
};

// Forwarded types: up to two deliveries each.
int routesFor(int type, Route* routes)
{
    using namespace proto::forward;
    constexpr WindowData Page = WindowData::Page;
    // Writes into the caller's two slots and returns how many it filled. Zero means the type is
    // not forwarded, and handle() falls through to its own switch.
    switch (type) {
    case proto::msg::StockMessage: routes[0] = {Page, StockMessage}; return 1;
    case proto::msg::DailyHistory: routes[0] = {Page, DailyHistory}; return 1;
    case proto::msg::BackTest: routes[0] = {WindowData::BackTest, 0}; return 1;
    case proto::msg::BackTest2: routes[0] = {WindowData::Indicators, 0}; return 1;
    // The same payload is delivered twice, first as the first-minute kind and then as the second.
    // The Second variants reach only the second page.
    case proto::msg::MinuteBars: routes[0] = {Page, Minute1}; routes[1] = {Page, Minute2}; return 2;
    case proto::msg::MinuteBarsSecond: routes[0] = {Page, Minute2}; return 1;
    case proto::msg::MinutePanes: routes[0] = {WindowData::MinuteStrength1, 0}; routes[1] = {WindowData::MinuteStrength2, 0}; return 2;
    case proto::msg::MinutePaneSecond: routes[0] = {WindowData::MinuteStrength2, 0}; return 1;
    case proto::msg::Ticks: routes[0] = {Page, Ticks}; return 1;
    case proto::msg::Quotes: routes[0] = {Page, Quotes}; return 1;
    case proto::msg::DailyUpdate: routes[0] = {Page, DailyUpdate}; return 1;
    case proto::msg::MinuteUpdate: routes[0] = {Page, Minute1Update}; routes[1] = {Page, Minute2Update}; return 2;
    case proto::msg::MinuteUpdateSecond: routes[0] = {Page, Minute2Update}; return 1;
    case proto::msg::SmallTicks: routes[0] = {Page, SmallTicks}; return 1;
    case proto::msg::DailyRecords: routes[0] = {Page, DailyRecords}; return 1;
    case proto::msg::PageData: routes[0] = {Page, PageData}; return 1;
    case proto::msg::TransactionList: routes[0] = {Page, TransactionList}; return 1;
    default: return 0;
    }
}

// Empty text is rejected, so "host:" with nothing after the colon fails.
bool isDecimal(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Both buffers get one byte more than kPayloadCapacity so that a NUL can follow a full payload.
// The `()` zero-fills them.
ServerParser::ServerParser(ReceiveRing& ring, MarketStore& store, wire::Clock clock)
    : m_ring(ring),
      m_store(store),
      m_clock(std::move(clock)),
      m_registryKey(QString::fromLatin1(kAppKey)),
      m_payload(new char[proto::kPayloadCapacity + 1]()),
      m_scratch(new char[proto::kPayloadCapacity + 1]()),
      m_lzo(1)
{
    // The flags are copied once at construction. Later process-wide changes are seen only through
    // setTextMode.
    m_china = CodePage::isChinaMode();
    m_gbDisplay = CodePage::isGbDisplay();
    m_traditional = CodePage::isTraditionalSystem();
}

ServerParser::~ServerParser() = default;

void ServerParser::setTextMode(bool chinaMode, bool gbDisplay, bool traditionalSystem)
{
    m_china = chinaMode;
    m_gbDisplay = gbDisplay;
    m_traditional = traditionalSystem;
}

// ---- sinks ----------------------------------------------------------------------

void ServerParser::addFunctionWindow(FunctionWindowSink* sink)
{
    // Null and duplicate registrations are ignored, so each window gets at most one call per
    // route.
    if (sink && !m_functionWindows.contains(sink))
        m_functionWindows.append(sink);
}

void ServerParser::removeFunctionWindow(FunctionWindowSink* sink)
{
    m_functionWindows.removeAll(sink);
}

// Refuses null, duplicates, and any add once kMaxExtraWindows (5) are registered.
bool ServerParser::addExtraWindow(FunctionWindowSink* sink)
{
    if (!sink || m_extraWindows.contains(sink) || m_extraWindows.size() >= kMaxExtraWindows)
        return false;
    m_extraWindows.append(sink);
    return true;
}

void ServerParser::removeExtraWindow(FunctionWindowSink* sink)
{
    m_extraWindows.removeAll(sink);
}

void ServerParser::addListSink(ListWindowSink* sink)
{
    if (sink && !m_listSinks.contains(sink))
        m_listSinks.append(sink);
}

void ServerParser::removeListSink(ListWindowSink* sink)
{
    m_listSinks.removeAll(sink);
}

// ---- framing --------------------------------------------------------------------

void ServerParser::resetToHunting()
{
    // m_type and m_slowClosed stay as they are. The slow flag is cleared only when the next frame
    // length is accepted.
    m_state = Hunting;
    m_received = 0;
    m_expected = 0;
}

// Refuses inside a parse pass, where collect() makes the same check, outside the payload state,
// and when this payload was already closed. With the 15000 ms limit and a start at 1000, a clock
// of 16000 passes and 16001 closes. A clock earlier than the start also closes.
bool ServerParser::checkSlowPayload()
{
    if (m_parsing || m_state != Payload || m_slowClosed)
        return false;
    const qint64 now = m_clock();
    if (now >= m_started && now - m_started <= m_slowPayloadMs)
        return false;
    m_slowClosed = true;
    // The state stays Payload, so bytes that still arrive go on into collect().
    emit m_events.slowPayloadClosed();
    if (m_socket)
        m_socket->close();
    return true;
}

// Returns true only when the budget stopped it with bytes left. A drained ring, or a refused
// nested call, returns false.
bool ServerParser::parse(qint64 budgetMs)
{
    // A handler that runs a nested event loop must not start a second pass over the
    // ring: the payload buffer is in use. The outer pass drains what arrives meanwhile.
    if (m_parsing)
        return false;
    m_parsing = true;
    QElapsedTimer spent;
    spent.start();
    // Each iteration consumes at least one byte or one contiguous run, so the loop ends once the
    // ring is empty.
    while (!m_ring.isEmpty()) {
        if (m_state == Payload) {
            collect();
            // Between whole messages the pass may stop; a message is never split.
            if (budgetMs >= 0 && m_state != Payload && !m_ring.isEmpty() && spent.elapsed() >= budgetMs) {
                m_parsing = false;
                return true;
            }
            continue;
        }
        if (m_state == Hunting) {
            // The scan covers only the contiguous run up to the ring's wrap point. A run without
            // the sync byte is discarded whole, and the next iteration scans the part after the
            // wrap.
            const std::uint8_t* p = m_ring.readPointer();
            const int n = m_ring.contiguousUnread();
            const void* sync = std::memchr(p, proto::kSync, std::size_t(n));
            if (!sync) {
                m_ring.advanceRead(n);
                continue;
            }
            // Skips the sync byte itself, so the next byte read is the type.
            m_ring.advanceRead(int(static_cast<const std::uint8_t*>(sync) - p) + 1);
            m_state = Type;
            continue;
        }
        const std::uint8_t byte = *m_ring.readPointer();
        m_ring.advanceRead(1);
        switch (m_state) {
        case Type:
            // Subtracted in 8-bit arithmetic, so the result wraps modulo 256.
            m_type = std::uint8_t(byte - proto::kTypeOffset);
            m_state = LengthLow;
            break;
        case LengthLow:
            // The length is little-endian: the low byte comes first.
            m_expected = byte;
            m_state = LengthHigh;
            break;
        case LengthHigh:
            // The high byte is signed: 0x80 and above make the length negative.
            m_expected += int(std::int8_t(byte)) * 256;
            m_received = 0;
            // Example: low byte 0x10 with high byte 0x02 gives 16 + 512 = 528. High byte 0xFF
            // gives 16 - 256 = -240, which is refused here. Hunting then scans the would-be
            // payload bytes for a sync byte.
            if (m_expected <= 0 || m_expected > proto::kMaxFrameLength) {
                m_state = Hunting;
                break;
            }
            // One step is 1/50 of the length, but at least 10. A 528-byte frame gets steps of 10
            // bytes, and a 10000-byte frame gets steps of 200.
            m_progressStep = std::max(10, m_expected / 50);
            emit m_events.progress(1, m_expected);
            // The slow-payload clock starts when the length is accepted, not when the sync byte is
            // seen.
            m_started = m_clock();
            m_slowClosed = false;
            m_state = Payload;
            break;
        // Any other state value falls back to hunting.
        default:
            m_state = Hunting;
            break;
        }
    }
    m_parsing = false;
    return false;
}

void ServerParser::collect()
{
    // Takes no more than the contiguous run and no more than what the frame still needs. Bytes
    // after the frame stay in the ring for hunting. A wrapped ring needs a second call, which
    // parse() makes on its next iteration.
    const int n = std::min(m_ring.contiguousUnread(), m_expected - m_received);
    std::memcpy(m_payload.get() + m_received, m_ring.readPointer(), std::size_t(n));
    m_ring.advanceRead(n);
    const int before = m_received;
    m_received += n;

    // Repaint about 50 times a message and once just before its end.
    const bool stepCrossed = m_received / m_progressStep != before / m_progressStep;
    // With a step of 10, going from 8 to 23 bytes crosses a step, because 23/10 = 2 and 8/10 = 0.
    // nearEnd holds only on the call that first reaches expected - 1, so it fires once per
    // message.
    const bool nearEnd = before + 1 < m_expected && m_received + 1 >= m_expected;
    if (stepCrossed || nearEnd) {
        emit m_events.progress(std::min(m_received + 1, m_expected), m_expected);
        // The reader is touched only on these progress points, not on every chunk.
        if (m_reader)
            m_reader->touchPoll();
    }

    const qint64 now = m_clock();
    // Same condition as in checkSlowPayload().
    if (!m_slowClosed && (now < m_started || now - m_started > m_slowPayloadMs)) {
        // The bytes are still taken; the connection layer reconnects and resets us.
        m_slowClosed = true;
        emit m_events.slowPayloadClosed();
        if (m_socket)
            m_socket->close();
        // A slot on the signal may have reset the framing. In that case the partial frame is
        // abandoned here.
        if (m_state != Payload)
            return;
    }

    // A frame whose bytes are all in still completes, even after the socket was closed for
    // slowness.
    if (m_received >= m_expected)
        onFrameComplete();
}

void ServerParser::onFrameComplete()
{
    // Hunting is set before dispatch, so the state is already final while handlers run. The NUL
    // goes into the spare byte, which is what lets text() stop.
    m_state = Hunting;
    m_length = m_received;
    m_payload[m_length] = 0;
    dispatch();
}

// A zlib stream's first byte is 0x78 ('x'); any other first byte is taken as LZO. On failure it
// returns false and leaves the payload and m_length untouched.
bool ServerParser::decompress()
{
    if (m_length <= 0)
        return false;
    std::size_t produced = 0;
    bool ok = false;
    if (m_payload[0] != 'x') {
        // For LZO, `produced` is the output capacity on input and the output length on return.
        produced = kDecompressLimit;
        ok = m_lzo.decompress(m_payload.get(), std::size_t(m_length), m_scratch.get(), &produced);
    } else {
        const ZlibInflateResult r = zlibDecompress(m_payload.get(), std::size_t(m_length), m_scratch.get(), kDecompressLimit);
        ok = r.ok();
        produced = r.produced;
    }
    // Capping at kDecompressLimit keeps the NUL write below inside the buffer.
    if (!ok || produced > kDecompressLimit)
        return false;
    // After the swap m_payload holds the output. The old compressed bytes become scratch space for
    // the next message.
    std::swap(m_payload, m_scratch);
    m_length = int(produced);
    m_payload[m_length] = 0;
    return true;
}

// Uncompressed types are handled as received. A LoginReply is handled even when decompression
// fails, with decompressed=false. Any other type whose decompression fails is dropped without a
// signal.
void ServerParser::dispatch()
{
    if (proto::msg::isUncompressed(m_type))
        handle(m_type, true);
    else if (m_type == proto::msg::LoginReply)
        handle(m_type, decompress());
    else if (decompress())
        handle(m_type, true);
}

// The type must fit one byte, like a type read from the wire. The size limit leaves room for the
// NUL.
bool ServerParser::dispatchDecompressed(int type, const QByteArray& payload)
{
    // Not from inside a handler: the payload buffer is in use then.
    if (m_parsing || type < 0 || type > 255 || payload.size() > qsizetype(kDecompressLimit))
        return false;
    std::memcpy(m_payload.get(), payload.constData(), std::size_t(payload.size()));
    m_length = int(payload.size());
    m_payload[m_length] = 0;
    m_type = type;
    handle(type, true);
    return true;
}

// Valid only until the next frame, decompression or dispatchDecompressed overwrites the buffer.
QByteArrayView ServerParser::payload() const
{
    return QByteArrayView(m_payload.get(), m_length);
}

QByteArrayView ServerParser::text() const
{
    return fixedFieldView(payload());
}

// Forwarded types return before the switch. `decompressed` matters only to LoginReply.
void ServerParser::handle(int type, bool decompressed)
{
    Route routes[2];
    if (const int count = routesFor(type, routes)) {
        for (int i = 0; i < count; ++i)
            forward(routes[i].channel, routes[i].kind);
        return;
    }
    namespace msg = proto::msg;
    switch (type) {
    case msg::LoginReply: handleLoginReply(decompressed); break;
    case msg::DirectoryFirstForm:
    case msg::Directory:
    case msg::DirectorySecondForm: handleDirectory(); break;
    case msg::KeepAliveAnswer: emit m_events.keepAliveAnswer(); break;
    case msg::EnergyDaily:
    case msg::EnergyIntraday:
    case msg::BuySellLists:
    case msg::GainByAmount:
    case msg::GainByPercent:
    case msg::DailyScreening:
    case msg::PickLists:
    case msg::UserPickList: handleList(); break;
    case msg::MarketTrend:
        if (m_trend)
            m_trend->onPayload(type, payload());
        break;
    case msg::FuturesSynthesis:
    case msg::FuturesContract:
    case msg::FuturesHistory: handleFutures(); break;
    case msg::ScreeningResult:
        // The result list window, then the screening dialog.
        handleList();
        if (m_screening)
            m_screening->onPayload(type, payload());
        break;
    // The block is copied so that the overlay can change it. The same changed copy goes to the
    // signal and to the screening sink.
    case msg::UserBlock: {
        // Edits of the user that this login sent are laid over the block the server
        // made before it had them.
        QByteArray block = payload().toByteArray();
        if (m_userBlockOverlay)
            m_userBlockOverlay(block);
        emit m_events.userBlockReceived(block);
        if (m_screening)
            m_screening->onPayload(type, block);
        break;
    }
    case msg::ReferenceConditions:
        if (m_screening)
            m_screening->onPayload(type, payload());
        break;
    case msg::Alerts: handleAlerts(); break;
    case msg::DecisionScreening: m_store.applyScreeningList(payload()); break;
    case msg::Scrolling: handleScrolling(); break;
    case msg::CommonLists:
        // The signal is emitted only when the store reports that something changed.
        if (m_store.applyCommonList(payload())) {
            emit m_events.commonListsChanged();
        }
        break;
    case msg::Providers: handleProviders(text()); break;
    case msg::Notice:
    case msg::PlainNotice: handleNotice(); break;
    case msg::ServerSettings: handleServerSettings(); break;
    case msg::StockStates: handleStates(); break;
    case msg::Redirect: handleRedirect(); break;
    default: break;  // Ignored6, Ignored12 and unknown types
    }
}

// Function windows get the payload before extra windows. Each call builds a fresh view from the
// current buffer and length.
void ServerParser::forward(WindowData channel, int kind)
{
    // A window may close itself or another one while it handles the payload: walk
    // copies, and skip whatever was unregistered meanwhile.
    const QList<FunctionWindowSink*> windows = m_functionWindows;
    const QList<FunctionWindowSink*> extras = m_extraWindows;
    for (FunctionWindowSink* w : windows) {
        if (m_functionWindows.contains(w))
            w->onServerData(channel, kind, QByteArrayView(m_payload.get(), m_length));
    }
    for (FunctionWindowSink* w : extras) {
        if (m_extraWindows.contains(w))
            w->onServerData(channel, kind, QByteArrayView(m_payload.get(), m_length));
    }
}

void ServerParser::save(DataFile file, int number, const QByteArray& contract)
{
    saveBytes(file, payload(), number, contract);
}

// Writes only when saving is on, the link is online, a DataFiles object is set and there are bytes
// to write. `number` and `contract` reach only the file name.
void ServerParser::saveBytes(DataFile file, QByteArrayView data, int number, const QByteArray& contract)
{
    if (!m_saveData || !m_online || !m_files || data.isEmpty())
        return;
    const QString name = DataFiles::fileName(file, m_china, number, contract);
    if (name.isEmpty())
        return;  // number or contract from the message would not make a safe name
    m_files->write(name, data);
}

// Both forms are UTF-8 literals. China mode picks the GB form, and any other mode picks the Big5
// form.
QString ServerParser::twoForm(const char* big5Form, const char* gbForm) const
{
    return QString::fromUtf8(m_china ? gbForm : big5Form);
}

// ---- login reply ------------------------------------------------------------------

QByteArray ServerParser::inUseBytes() const
{
    // The static locals are encoded once per process. m_china picks between them on each call.
    static const QByteArray gb = CodePage::encodeGb(u"使用中");
    static const QByteArray big5 = CodePage::encodeBig5(u"使用中");
    return m_china ? gb : big5;
}

QByteArray ServerParser::afterHoursBytes() const
{
    static const QByteArray gb = CodePage::encodeGb(u"盘后");
    static const QByteArray big5 = CodePage::encodeBig5(u"盤後");
    return m_china ? gb : big5;
}

// The reply reads "status;user-group section". Without a ';' the whole text is the status. The
// status is cut to at most kMaxStatusText bytes.
void ServerParser::handleLoginReply(bool decompressed)
{
    // This status is kept when decompression failed, and the check below makes it a failed login.
    QByteArray status = "without available data.";
    if (decompressed) {
        const QByteArrayView reply = text();
        const qsizetype semicolon = reply.indexOf(';');
        if (semicolon >= 0) {
            status = CodePage::cutWhole(reply.first(semicolon), kMaxStatusText);
            const QByteArrayView section = reply.sliced(semicolon + 1);
            // The raw section is saved as UserStock before the store parses it.
            saveBytes(DataFile::UserStock, section);
            applyUserGroupSection(section);
        } else {
            status = CodePage::cutWhole(reply, kMaxStatusText);
        }
    }
    m_login.statusText = status;
    emit m_events.statusText(status);

    // "使用中" is three double-byte characters: the first 6 bytes of the text.
    const QByteArray inUse = inUseBytes();
    // Success needs the status to begin with the in-use text. Any other status, empty ones
    // included, is a login failure and also raises a pop-up.
    if (inUse.size() == 6 && status.startsWith(inUse)) {
        m_login.afterHours = status.contains(afterHoursBytes());
        m_login.loginTime = QDateTime::currentDateTime();
        m_login.loggedIn = true;
        m_login.loginFailed = false;
        emit m_events.statusCell(twoForm("權限檢查完成", "权限检查完成"));
        emit m_events.loginSucceeded(m_login.afterHours, m_login.loginTime);
    } else {
        m_login.loggedIn = false;
        m_login.loginFailed = true;
        emit m_events.statusCell(twoForm("權限檢查有誤", "权限检查有误"));
        emit m_events.loginFailed();
        emit m_events.popupText(status);
        emit m_events.popupStart();
    }
}

// The store returns the newest version text. The values are compared as doubles: "2.15" beats
// "2.1" and is announced, but "2.10" equals "2.1" and is not. Texts of 10 bytes or more, and texts
// that are not numbers, are never announced.
void ServerParser::applyUserGroupSection(QByteArrayView section)
{
    const QByteArray newest = m_store.applyUserGroupSection(section);
    bool ok = false;
    const double offered = newest.toDouble(&ok);
    if (ok && newest.size() < 10 && offered > QByteArray(proto::kClientVersion).toDouble()) {
        m_login.newVersionText = newest;
        emit m_events.newVersionAvailable(newest);
    }
}

// ---- directory and states ------------------------------------------------------------

void ServerParser::handleDirectory()
{
    // The first form arrives in one message and completes with no popup timer. The other forms
    // arrive in parts and act only when the store reports Completed.
    if (m_type == proto::msg::DirectoryFirstForm) {
        save(DataFile::StockName);
        if (m_store.loadDirectoryType3(payload()))
            directoryCompleted(false);
        return;
    }
    if (m_store.loadDirectoryPart(m_type, payload()) != MarketStore::DirectoryResult::Completed)
        return;
    // The rebuilt raw directory is saved only when the store holds entries.
    if (m_store.count() > 0) {
        const QByteArray raw = m_store.rawDirectory();
        saveBytes(DataFile::SNameNew, raw);
    }
    directoryCompleted(true);
}

bool ServerParser::applyRawDirectory(const QByteArray& records)
{
    if (!m_store.loadDirectoryRaw(records))
        return false;
    directoryCompleted(true);
    return true;
}

// Windows are opened only when none are registered, so a repeated directory does not open them a
// second time.
void ServerParser::directoryCompleted(bool armPopupTimer)
{
    m_store.refreshGroups();
    emit m_events.directoryLoaded();
    if (functionWindowCount() == 0)
        emit m_events.openFunctionWindows(armPopupTimer);
}

void ServerParser::handleStates()
{
    // States are ignored until a directory is loaded. Only payloads over kStatesSaveThreshold
    // (1000) bytes are saved.
    if (!m_store.directoryLoaded())
        return;
    if (m_length > kStatesSaveThreshold)
        save(DataFile::StockState);
    m_store.applyStates(payload());
    emit m_events.statesChanged();
}

// ---- lists, futures ------------------------------------------------------------------

void ServerParser::handleList()
{
    // fromRawData does not copy. `bytes` and anything parsed from it point into the payload buffer
    // for the rest of this call.
    const QByteArray bytes = QByteArray::fromRawData(m_payload.get(), m_length);
    const ListMessageResult result = parseListMessage(m_type, bytes, m_store, m_china, m_gbDisplay, m_traditional);
    switch (m_type) {
    case proto::msg::EnergyDaily: save(DataFile::EnergyDay); break;
    case proto::msg::EnergyIntraday: save(DataFile::EnergyReal); break;
    case proto::msg::BuySellLists: save(DataFile::BuySellStock); break;
    case proto::msg::GainByAmount: save(DataFile::GainMoney); break;
    case proto::msg::GainByPercent: save(DataFile::GainPercent); break;
    case proto::msg::DailyScreening:
        // The file is chosen by whether "REAL" appears anywhere in the payload.
        save(bytes.contains("REAL") ? DataFile::SelectStockReal : DataFile::SelectStockEnd);
        break;
    case proto::msg::PickLists: save(DataFile::PickStockFromBS); break;
    case proto::msg::ScreeningResult: save(DataFile::SerchStock); break;
    case proto::msg::UserPickList:
        // A negative list number means the parser found none, and then nothing is saved.
        if (result.userListNumber >= 0)
            save(DataFile::PickStockFromUser, result.userListNumber);
        break;
    default: break;
    }
    if (m_type == proto::msg::BuySellLists && result.hasBuySell)
        m_store.setBuySellLists(result.buyKeys, result.sellKeys);
    // The sink list is walked as a copy, in the same way as forward(), so sinks removed during a
    // call are skipped.
    const QList<ListWindowSink*> sinks = m_listSinks;
    for (ListWindowSink* sink : sinks) {
        if (m_listSinks.contains(sink))
            sink->onListMessage(m_type, result);
    }
}

void ServerParser::handleFutures()
{
    if (m_type == proto::msg::FuturesSynthesis) {
        save(DataFile::FuturesSynthesis);
    } else {
        // The contract names the file: only the known contract names are saved.
        const QByteArrayView t = text();
        const qsizetype semicolon = t.indexOf(';');
        // The contract is the text before the first ';', or the whole text when there is none.
        const QByteArray contract = (semicolon >= 0 ? t.first(semicolon) : t).toByteArray();
        save(m_type == proto::msg::FuturesContract ? DataFile::FuturesEach : DataFile::FuturesEachHis, 0, contract);
    }
    if (m_futures)
        m_futures->onPayload(m_type, payload());
}

// ---- texts -------------------------------------------------------------------------------

void ServerParser::handleAlerts()
{
    // When pop-ups are closed the texts are skipped, but the pop-up start and the pending beep
    // still happen.
    if (!m_popupsClosed) {
        for (QByteArrayView t : splitTexts(text()))
            emit m_events.popupText(t.toByteArray());
    }
    emit m_events.popupStart();
    m_beep->setPending(true);
}

void ServerParser::handleNotice()
{
    QByteArrayView t = text();
    // A Notice must carry the tag, which is stripped. A PlainNotice is used whole. A text left
    // empty is dropped.
    if (m_type == proto::msg::Notice) {
        if (!t.startsWith(proto::kNoticeTag))
            return;
        t = t.sliced(qsizetype(std::strlen(proto::kNoticeTag)));
    }
    if (t.isEmpty())
        return;
    emit m_events.popupText(t.toByteArray());
    emit m_events.popupStart();
}

void ServerParser::handleScrolling()
{
    // "n;text;" with n 0 or 1.
    const QByteArrayView t = text();
    const qsizetype first = t.indexOf(';');
    // Rejects a missing ';' and an empty number. Example: "1;abc;x" gives section 1 with body
    // "abc". Without a second ';' the body runs to the end of the text.
    if (first <= 0)
        return;
    const QByteArrayView number = t.first(first);
    if (number != "0" && number != "1")
        return;
    const int section = number[0] - '0';  // proto::scrolling::Section
    QByteArrayView body = t.sliced(first + 1);
    const qsizetype end = body.indexOf(';');
    if (end >= 0)
        body = body.first(end);
    // The whole payload is saved, not only the body.
    save(section == proto::scrolling::Weights ? DataFile::RollWeightMessage : DataFile::RollMessage);
    emit m_events.scrollingText(section, body.toByteArray());
}

// ---- settings, providers, redirect ------------------------------------------------------

void ServerParser::handleServerSettings()
{
    const QByteArrayView t = text();
    int bodyOffset = 0;
    // Returns the section and where its body starts. A negative section rejects the message.
    const int section = ServerSettings::sectionOf(t, &bodyOffset);
    if (section < 0)
        return;
    // The file is saved before the switch, so sections this class does not apply are still saved.
    // Those sections return without the applied signal.
    save(DataFile::LoginMsgURL, section);
    const QByteArrayView body = t.sliced(bodyOffset);
    using namespace proto::settings;
    switch (section) {
    case LoginMemo:
        m_settings.applyLoginMemo(body);
        // With an empty key the memo is kept in memory only. China mode writes a different value
        // name.
        if (!m_registryKey.isEmpty()) {
            C_REGISTER common(m_registryKey + QStringLiteral("\\Common"));
            common.writeString(m_china ? QStringLiteral("ChinaLoginMemoContent") : QStringLiteral("LoginMemoContent"),
                               m_settings.loginMemo);
        }
        emit m_events.captionChanged(m_settings.captionSuffix(m_gbDisplay, false));
        break;
    case HelpMenu:
        m_settings.applyHelpMenu(body, m_china, m_gbDisplay);
        emit m_events.helpMenuChanged();
        break;
    case Editions:
        m_settings.applyEditions(body);
        emit m_events.captionChanged(m_settings.captionSuffix(m_gbDisplay, true));
        break;
    case WebAddresses:
        m_settings.applyWebAddresses(body);
        // The notice page is announced only when its address is longer than kLongAddress.
        if (m_settings.noticeAddress.size() > ServerSettings::kLongAddress)
            emit m_events.noticePageReady(m_settings.noticeBrowserNumber, m_settings.noticeAddress);
        if (m_settings.chatAvailable)
            emit m_events.chatPageReady(m_settings.chatAddress);
        break;
    case GroupTables:
        m_store.applyGroupTables(body);
        break;
    default:
        return;  // later sections are not ours
    }
    emit m_events.serverSettingsApplied(section);
}

// Payloads of 5 bytes or fewer leave the list unchanged. Items are trimmed, empty ones are
// skipped, and at most kMaxProviders (64) are kept.
void ServerParser::handleProviders(QByteArrayView payload)
{
    if (payload.size() <= 5)
        return;
    QList<QByteArray> items;
    for (QByteArrayView item : splitTexts(payload)) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        if (items.size() >= kMaxProviders)
            break;
        items.append(item.toByteArray());
    }
    m_providers = items;
    if (!m_registryKey.isEmpty()) {
        const QString sub = m_china ? QStringLiteral("ChinaProvider") : QStringLiteral("Provider");
        C_REGISTER app(m_registryKey);
        // The subkey is deleted and then rewritten as P0..Pn, so no entries from a longer earlier
        // list remain.
        app.deleteSubKey(sub);
        C_REGISTER list(m_registryKey + QLatin1Char('\\') + sub);
        for (int i = 0; i < items.size(); ++i)
            list.writeString(QStringLiteral("P%1").arg(i), items[i]);
    }
    emit m_events.providersChanged();
}

bool ServerParser::parseRedirectTarget(QByteArrayView text, QString* host, quint16* port)
{
    // Only the first ':' splits the text, so a second colon in the port makes it fail the digit
    // check. colon > 0 requires a non-empty host.
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0 || colon > 255)
        return false;
    const QByteArrayView h = text.first(colon);
    const QByteArrayView p = text.sliced(colon + 1);
    const bool hostOk = std::all_of(h.begin(), h.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
    // Limiting the port to 5 digits keeps toInt within range. "h:080" gives 80, while "h:+80" and
    // "h:65536" are refused.
    if (!hostOk || !isDecimal(p) || p.size() > 5)
        return false;
    const int value = p.toInt();
    if (value < 1 || value > 65535)
        return false;
    *host = QString::fromLatin1(h);
    *port = quint16(value);
    return true;
}

// A refused target reports at most its first 64 bytes.
void ServerParser::handleRedirect()
{
    QString host;
    quint16 port = 0;
    if (parseRedirectTarget(text(), &host, &port))
        emit m_events.redirectRequested(host, port);
    else
        emit m_events.redirectDropped(text().first(std::min<qsizetype>(text().size(), 64)).toByteArray());
}

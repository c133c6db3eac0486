#pragma once

// Server message parser: frames the unscrambled stream of the receive ring into
// messages, decompresses them and dispatches each by type to the market store, the
// main frame (LinkEvents) and the registered windows.

#include "link/AlertBeep.h"
#include "link/LinkEvents.h"
#include "link/LinkProtocol.h"
#include "link/ServerSettings.h"

#include "foundation/Lzo1xCompressor.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

class C_READ_DATA;
class DataFiles;
class LinkSocket;
class MarketStore;
class ReceiveRing;
struct ListMessageResult;
enum class DataFile;

// What a forwarded payload is to a function window: page data of a kind (0..14), or
// one of the side deliveries without a kind: the back-test text (type 9) and the
// indicator rows (type 14) of the daily pages, the strength blocks of the first and
// second minute page (types 18, 19).
enum class WindowData { Page, BackTest, Indicators, MinuteStrength1, MinuteStrength2 };

// A function window (or one of the extra registered windows): receives forwarded
// payloads synchronously. The payload lives in the parser's buffer only for the
// call: copy what is kept.
class FunctionWindowSink {
public:
    virtual ~FunctionWindowSink() = default;
    // `kind` is 0..14 for WindowData::Page and 0 otherwise.
    virtual void onServerData(WindowData channel, int kind, QByteArrayView payload) = 0;
};

// The ranking and list windows (types 4, 7, 8, 10, 11, 15, 22, 26 and the screening
// result 27, which the screening sink receives as well).
class ListWindowSink {
public:
    virtual ~ListWindowSink() = default;
    virtual void onListMessage(int type, const ListMessageResult& result) = 0;
};

// Trend panel (13), futures synthesis (23, 24, 25), screening (27, 28, 252).
class PayloadSink {
public:
    virtual ~PayloadSink() = default;
    virtual void onPayload(int type, QByteArrayView payload) = 0;
};

// Results of the login reply, kept for the main frame and the connection layer.
struct LoginState {
    bool loggedIn = false;
    bool afterHours = false;
    bool loginFailed = false;
    QDateTime loginTime;
    QByteArray statusText;      // server bytes, at most kMaxStatusText
    QByteArray newVersionText;  // newest client version on offer, when newer
};

class ServerParser {
public:
    enum State : int { Hunting = -1, Type = 0, LengthLow = 1, LengthHigh = 2, Payload = 3 };

    static constexpr int kSlowPayloadMs = 15000;
    static constexpr int kMaxStatusText = 527;       // the status text's 528-byte buffer
    static constexpr int kMaxExtraWindows = 5;
    static constexpr int kMaxProviders = 64;
    static constexpr int kStatesSaveThreshold = 1000;

    ServerParser(ReceiveRing& ring, MarketStore& store, wire::Clock clock = wire::systemClock());
    ~ServerParser();
    ServerParser(const ServerParser&) = delete;
    ServerParser& operator=(const ServerParser&) = delete;

    LinkEvents* events() { return &m_events; }

    // ---- collaborators ----
    void setReader(C_READ_DATA* reader) { m_reader = reader; }   // last-poll stamp while a message arrives
    void setSocket(LinkSocket* socket) { m_socket = socket; }     // closed when a payload stalls
    void setDataFiles(DataFiles* files) { m_files = files; }
    // Code-page flags (default: the process-wide ones of CodePage).
    void setTextMode(bool chinaMode, bool gbDisplay, bool traditionalSystem);
    bool chinaMode() const { return m_china; }
    // Files are written when both are on.
    void setSaveData(bool on) { m_saveData = on; }
    void setOnline(bool on) { m_online = on; }
    // The user's "close pop-ups" setting: alert texts (29) are not queued.
    void setPopupsClosed(bool on) { m_popupsClosed = on; }
    bool popupsClosed() const { return m_popupsClosed; }
    void setAlertBeep(AlertBeep* beep) { m_beep = beep; }
    // Settings-store key for the login memo and the provider list (default kAppKey);
    // empty: those values are kept in memory only.
    void setRegistryKey(const QString& key) { m_registryKey = key; }

    void addFunctionWindow(FunctionWindowSink* sink);
    void removeFunctionWindow(FunctionWindowSink* sink);
    int functionWindowCount() const { return int(m_functionWindows.size()); }
    bool addExtraWindow(FunctionWindowSink* sink);   // up to kMaxExtraWindows
    void removeExtraWindow(FunctionWindowSink* sink);
    void addListSink(ListWindowSink* sink);
    void removeListSink(ListWindowSink* sink);
    void setTrendPanel(PayloadSink* sink) { m_trend = sink; }
    void setFuturesSink(PayloadSink* sink) { m_futures = sink; }
    void setScreeningSink(PayloadSink* sink) { m_screening = sink; }
    // Runs over a user block (type 28) before it is handed on.
    void setUserBlockOverlay(std::function<void(QByteArray&)> overlay) { m_userBlockOverlay = std::move(overlay); }

    // ---- framing ----
    // Runs on each dataReady: drains the ring completely, or, with a budget, stops after
    // the first whole message that ends past `budgetMs` of work. True when it stopped
    // with bytes still in the ring (the caller runs it again after other events).
    bool parse(qint64 budgetMs = -1);
    // A new connection: the message being collected is dropped.
    void resetToHunting();
    // Longest time one payload may take (default kSlowPayloadMs; tests shorten it).
    void setSlowPayloadLimit(int ms) { m_slowPayloadMs = ms > 0 ? ms : kSlowPayloadMs; }
    int slowPayloadLimit() const { return m_slowPayloadMs; }
    // The same check without a new byte: a payload that stopped arriving altogether
    // is closed too. The connection layer calls it from a timer; true when it closed.
    bool checkSlowPayload();
    int state() const { return m_state; }
    int received() const { return m_received; }
    int expected() const { return m_expected; }

    // ---- handlers, also used by the offline replay (payloads already decompressed) ----
    // Runs the handler of `type` on a copy of the bytes, without decompression.
    // False when the bytes do not fit the payload buffer, or when called from inside
    // a parser run (a consumer's callback).
    bool dispatchDecompressed(int type, const QByteArray& payload);
    // The user-group section of a login reply (UserStock.dat).
    void applyUserGroupSection(QByteArrayView section);
    // A directory from SNameNew.dat; false when it is not whole records.
    bool applyRawDirectory(const QByteArray& records);

    const LoginState& login() const { return m_login; }
    // The connection layer clears it on a disconnection.
    void setLoggedIn(bool on) { m_login.loggedIn = on; }
    const ServerSettings& settings() const { return m_settings; }
    const QList<QByteArray>& providers() const { return m_providers; }

    // Redirect target "host:port": a host of letters, digits, '.', '-' and '_' (at most
    // 255 bytes) and a port 1..65535. Anything else is refused.
    static bool parseRedirectTarget(QByteArrayView text, QString* host, quint16* port);
    // Texts compared with the status text: "使用中" and "盘后" / "盤後" in the mode's code page.
    QByteArray inUseBytes() const;
    QByteArray afterHoursBytes() const;

private:
    void collect();
    void handle(int type, bool decompressed);
    QByteArrayView payload() const;  // the message's payload in the buffer
    QByteArrayView text() const;     // the payload up to its first NUL
    void onFrameComplete();
    bool decompress();
    void dispatch();
    void handleProviders(QByteArrayView payload);
    void forward(WindowData channel, int kind);
    void save(DataFile file, int number = 0, const QByteArray& contract = {});
    void saveBytes(DataFile file, QByteArrayView data, int number = 0, const QByteArray& contract = {});
    void directoryCompleted(bool armPopupTimer);
    QString twoForm(const char* big5Form, const char* gbForm) const;

    void handleLoginReply(bool decompressed);
    void handleDirectory();
    void handleStates();
    void handleList();
    void handleServerSettings();
    void handleRedirect();
    void handleAlerts();
    void handleNotice();
    void handleScrolling();
    void handleFutures();

    ReceiveRing& m_ring;
    MarketStore& m_store;
    wire::Clock m_clock;
    LinkEvents m_events;
    C_READ_DATA* m_reader = nullptr;
    LinkSocket* m_socket = nullptr;
    DataFiles* m_files = nullptr;
    AlertBeep* m_beep = &AlertBeep::instance();
    QString m_registryKey;
    QList<QByteArray> m_providers;
    bool m_china = true;
    bool m_gbDisplay = true;
    bool m_traditional = false;
    bool m_saveData = false;
    bool m_online = false;
    bool m_popupsClosed = false;

    QList<FunctionWindowSink*> m_functionWindows;
    QList<FunctionWindowSink*> m_extraWindows;
    QList<ListWindowSink*> m_listSinks;
    PayloadSink* m_trend = nullptr;
    PayloadSink* m_futures = nullptr;
    PayloadSink* m_screening = nullptr;
    std::function<void(QByteArray&)> m_userBlockOverlay;

    // Framing state.
    int m_state = Hunting;
    int m_received = 0;
    int m_expected = 0;
    int m_progressStep = 10;
    int m_type = 0;
    qint64 m_started = 0;
    int m_slowPayloadMs = kSlowPayloadMs;
    bool m_slowClosed = false;
    bool m_parsing = false;

    // Payload buffer and decompression scratch, swapped after a decompression.
    std::unique_ptr<char[]> m_payload;
    std::unique_ptr<char[]> m_scratch;
    int m_length = 0;
    W_LZO1X_Compressor m_lzo;

    LoginState m_login;
    ServerSettings m_settings;
};

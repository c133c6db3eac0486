/*
 * Serves one client connection of the demo server. Socket bytes go into a packet reader whose
 * events are checked by a rate and abuse guard, then dispatched by command code; login is required
 * for everything but login and keep-alive. Each window tag holds its own feeds (quote rows, list
 * rows, daily, minute, tick, small tick and trades), which the server's market step, day roll,
 * trend and futures calls turn into pushes once the directory has been sent. All output passes
 * through send and writeOut, which batch frames per event-loop turn or trickle them in slow mode.
 * The session closes either gracefully through closeSoon or at once through closeBad.
 */
#include "server/ClientSession.h"

#include "server/DemoRandom.h"
#include "server/DemoServer.h"
#include "server/Intraday.h"
#include "server/PagePayloads.h"
#include "server/Payloads.h"

#include "foundation/CodePage.h"
#include "foundation/Protocol.h"
#include "foundation/Scramblers.h"

#include <QTcpSocket>

#include <algorithm>
#include <climits>

namespace demo {
namespace {

using namespace proto::cmd;
namespace msg = proto::msg;

// Sent once, in front of the first output after a tunnel POST head that carries a content length;
// writeOut prepends it while m_headDue is set.
constexpr char kTunnelHead[] = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: Keep-Alive\r\n\r\n";

// Drops one trailing empty field, so "K;3;" gives two fields; inner empty fields stay, and an
// empty text gives an empty list.
QList<QByteArray> splitFields(const QByteArray& text, char sep)
{
    QList<QByteArray> out = text.split(sep);
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// ok turns false for a tag outside 0..kTags-1, but the parsed value is still returned, so callers
// must test ok before using the tag as an index into the per-tag arrays.
int tagOf(const QByteArray& text, bool* ok)
{
    const int tag = text.trimmed().toInt(ok);
    if (*ok && (tag < 0 || tag >= ClientSession::kTags))
        *ok = false;
    return tag;
}

}  // namespace

// The garbage generator's state is derived from the server seed and the session id, so sessions
// differ from each other while a run with the same seed repeats.
ClientSession::ClientSession(DemoServer& server, QTcpSocket* socket, int id)
    : m_server(server)
    , m_socket(socket)
    , m_id(id)
    , m_encoder(server.options().compression)
    , m_reader(server.options().httpTunnel)
    , m_tunnel(server.options().httpTunnel)
    , m_garbageState(mixSeed(server.options().seed, std::uint64_t(id), 0x6A5B))
{
    // Rate and input limits come from the server options; m_age, started below, supplies the
    // elapsed milliseconds that every guard call is judged by.
    GuardLimits limits;
    limits.commandsPerSecond = server.options().commandsPerSecond;
    limits.commandBurst = server.options().commandBurst;
    limits.inputLimits = server.options().inputLimits;
    m_guard = SessionGuard(limits);
    m_age.start();
    // As the socket's parent, the session deletes the socket along with itself; LowDelay turns off
    // Nagle batching, since writeOut does its own batching.
    m_socket->setParent(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientSession::onDisconnected);
    m_slowTimer.setInterval(50);
    connect(&m_slowTimer, &QTimer::timeout, this, &ClientSession::drainSlow);
    m_idle.setSingleShot(true);
    // The idle timer is restarted on every non-empty read, so the session closes after kIdleMs
    // without client input.
    m_idle.setInterval(kIdleMs);
    connect(&m_idle, &QTimer::timeout, this, [this] { closeSoon("idle"); });
    m_idle.start();
    m_stall.setSingleShot(true);
    // With a timeout of 0 seconds the stall timer is never started, because onReadyRead checks for
    // a positive value before starting it.
    m_stall.setInterval(server.options().stallTimeoutSeconds * 1000);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        closeBad(QStringLiteral("stalled: a packet unfinished for %1 s").arg(m_server.options().stallTimeoutSeconds));
    });
    logLine(QStringLiteral("connected from %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
}

ClientSession::~ClientSession() = default;

void ClientSession::logLine(const QString& text)
{
    m_server.log(QStringLiteral("#%1 %2").arg(m_id).arg(text));
}

// Only the first 200 bytes are shown. Runs of non-control bytes are decoded together so
// double-byte characters stay whole, and each control byte becomes \xNN; for example "AB", 0x01,
// "C" prints as AB\x01C.
QString ClientSession::printable(const QByteArray& bytes) const
{
    // Control bytes escaped, text decoded with the mode's code page.
    QByteArray clean;
    QString out;
    auto flush = [&] {
        if (!clean.isEmpty())
            out += m_server.market().chinaMode() ? CodePage::decodeGb(clean) : CodePage::decodeBig5(clean);
        clean.clear();
    };
    for (char c : bytes.left(200)) {
        const auto u = std::uint8_t(c);
        if (u < 0x20 || u == 0x7F) {
            flush();
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        } else {
            clean += c;
        }
    }
    flush();
    if (bytes.size() > 200)
        out += QStringLiteral("...");
    return out;
}

// ---- input --------------------------------------------------------------------------------

void ClientSession::onReadyRead()
{
    // A read that arrives after closing has begun is discarded, so no command runs on a closing
    // session.
    const QByteArray raw = m_socket->readAll();
    if (raw.isEmpty() || m_closing)
        return;
    // Only client data restarts the idle timer, so the timer measures client silence, not server
    // output.
    m_idle.start();
    m_server.noteClientInput();
    m_bytesIn += raw.size();
    // Only the very first chunk of the connection is tested, and only when tunnelling is off; an
    // HTTP verb there closes the session instead of being parsed as packets.
    if (m_firstByte) {
        m_firstByte = false;
        // Scrambled packets start 0x87 or 0x84: a letter here is an HTTP request.
        const char c = raw[0];
        if (!m_tunnel && (c == 'P' || c == 'G' || c == 'C')) {
            logLine(QStringLiteral("HTTP request without --http-tunnel: %1").arg(printable(raw.left(raw.indexOf('\r')))));
            closeSoon("not the wire protocol");
            return;
        }
    }
    m_reader.feed(raw);
    bool completed = false;
    // Events are handled in arrival order. Any handler may start closing (the guard through
    // closeBad, a redirect, drop-after), and the loop then stops at the next event.
    for (const ClientPacketReader::Event& e : m_reader.takeEvents()) {
        if (m_closing)
            return;
        switch (e.kind) {
        case ClientPacketReader::Event::Packet:
            completed = true;
            ++m_commands;
            // Each whole packet is charged to the command-rate guard before it runs; a refused
            // packet is not handled, and by then the session is already closed.
            if (!guardAllows(m_guard.onCommand(m_age.elapsed())))
                return;
            handle(e.packet);
            break;
        case ClientPacketReader::Event::PostHead:
            // A negative content length marks the tunnel handshake, which gets a bare 200. A head
            // with a length means the stream that follows carries packets, and the octet-stream
            // head goes out in front of the next output.
            if (e.contentLength < 0) {
                // The tunnel handshake: the client waits for a status line with 200.
                logLine(QStringLiteral("tunnel handshake: %1").arg(printable(e.detail)));
                writeOut(QByteArray("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\n\r\n"));
            } else {
                m_headDue = true;
            }
            break;
        case ClientPacketReader::Event::BadPacket:
            logLine(QStringLiteral("bad packet: %1").arg(QString::fromLatin1(e.detail)));
            if (!guardAllows(m_guard.onBadPacket(m_age.elapsed())))
                return;
            break;
        case ClientPacketReader::Event::SkippedBytes:
            logLine(QStringLiteral("skipped %1 bytes that start no packet").arg(e.count));
            if (!guardAllows(m_guard.onSkippedBytes(e.count, m_age.elapsed())))
                return;
            break;
        case ClientPacketReader::Event::BadHead:
            logLine(QStringLiteral("bad tunnel head: %1").arg(QString::fromLatin1(e.detail)));
            closeSoon("bad tunnel head");
            return;
        }
    }
    if (m_closing)
        return;
    // The stall clock runs from the last whole packet while one is unfinished.
    if (completed || !m_reader.midPacket())
        m_stall.stop();
    // The timer is stopped whenever a packet completed in this read or none is pending, and
    // started only when it is not already running, so bytes trickling into an unfinished packet do
    // not restart it: with a 30 s timeout, a packet fed one byte every 10 s without completing is
    // closed 30 s after the timer started.
    if (m_reader.midPacket() && !m_stall.isActive() && m_server.options().stallTimeoutSeconds > 0)
        m_stall.start();
}

// An empty verdict means the guard allows; any other text becomes the reason the session is closed
// with, and false tells the caller to stop at once.
bool ClientSession::guardAllows(const QString& verdict)
{
    if (verdict.isEmpty())
        return true;
    closeBad(verdict);
    return false;
}

void ClientSession::onDisconnected()
{
    // closeBad calls this directly, and the socket may also emit disconnected afterwards;
    // m_finished makes finished be emitted only once.
    if (m_finished)
        return;
    m_finished = true;
    m_stall.stop();
    logLine(QStringLiteral("disconnected after %1 messages").arg(m_sent));
    m_slowTimer.stop();
    m_idle.stop();
    emit finished(this);
}

void ClientSession::handle(const ClientPacket& packet)
{
    if (packet.kind == ClientPacket::Text) {
        handleText(packet.code, packet.body);
        return;
    }
    if (!m_server.options().quiet)
        logLine(QStringLiteral("binary %1, %2 bytes").arg(packet.code).arg(packet.body.size()));
    // Binary commands before login count as bad packets, so the guard may close the session;
    // nothing else is done either way.
    if (!m_loggedIn) {
        logLine(QStringLiteral("binary command before login ignored"));
        guardAllows(m_guard.onBadPacket(m_age.elapsed()));
        return;
    }
    // Only two binary commands are served: the user-block or alert-table upload, and the visible
    // rows of a name list.
    if (packet.code == UserBlockUpload)
        uploadAlerts(packet.body);
    else if (packet.code == VisibleRows)
        nameListPrices(packet.body);
    else {
        logLine(QStringLiteral("unknown binary command %1").arg(packet.code));
        guardAllows(m_guard.onBadPacket(m_age.elapsed()));
    }
}

void ClientSession::handleText(int code, const QByteArray& text)
{
    // Login returns before the command log line below, so the login text with its password is not
    // echoed there; keep-alive is answered even before login.
    if (code == Login) {
        login(text);
        return;
    }
    if (!m_server.options().quiet)
        logLine(QStringLiteral("command %1 '%2'").arg(code).arg(printable(text)));
    if (code == KeepAlive) {
        send(msg::KeepAliveAnswer, "1");
        return;
    }
    if (!m_loggedIn) {
        logLine(QStringLiteral("command %1 before login ignored").arg(code));
        guardAllows(m_guard.onBadPacket(m_age.elapsed()));
        return;
    }
    switch (code) {
    case AllStock: sendDirectory(); break;
    case RealtimeEnergy:
    case BuySellOrSynthesis:
    case GainMoney:
    case GainPercent:
    case SelectStock: answerList(code, text); break;
    case Quotes: quotePage(text); break;
    case ClearContent: clearContent(text); break;
    case GroupUpload: uploadGroup(text); break;
    case ConditionSave: saveCondition(text); break;
    case DailyBars: dailyBars(text); break;
    case OlderDailyBars: olderDailyBars(text); break;
    case MinuteBars: minuteBars(text); break;
    case FuturesIndex: futuresIndex(); break;
    case StockMessages: stockMessage(text); break;
    case Ticks: tickPage(text); break;
    case SmallTickChart: smallTickChart(text); break;
    case Transactions: transactionList(text); break;
    default:
        logLine(QStringLiteral("unknown command %1").arg(code));
        guardAllows(m_guard.onBadPacket(m_age.elapsed()));
        break;
    }
}

// ---- session ------------------------------------------------------------------------------

void ClientSession::login(const QByteArray& text)
{
    const Market& m = m_server.market();
    const ServerOptions& o = m_server.options();
    // With a redirect configured, no login takes place: the client gets the redirect and the
    // connection is closed five seconds later.
    if (!o.redirect.isEmpty()) {
        logLine(QStringLiteral("login: redirected to %1").arg(o.redirect));
        send(msg::Redirect, o.redirect.toLatin1());
        QTimer::singleShot(5000, this, [this] { closeSoon("redirected"); });
        return;
    }

    // "QVh<user>,<password>"
    const QByteArray loginHead = QByteArray(proto::kProductTag) + proto::text::kLoginMark;
    QByteArray user, password;
    // The text must start with the product tag and login mark. The user is everything before the
    // first comma after that head and must be non-empty; the password is the whole rest, commas
    // included, so "ann,pw,1" after the head gives user ann and password pw,1.
    bool wellFormed = text.startsWith(loginHead);
    if (wellFormed) {
        const QByteArray rest = text.mid(loginHead.size());
        const qsizetype comma = rest.indexOf(',');
        wellFormed = comma > 0;
        if (wellFormed) {
            user = rest.left(comma);
            password = rest.mid(comma + 1);
            wellFormed = wellFormedUser(user) && wellFormedPassword(password);
        }
    }
    if (!wellFormed) {
        logLine(QStringLiteral("login refused: malformed '%1'").arg(printable(text.left(40))));
        // A failed login also logs out a session that had logged in earlier.
        m_loggedIn = false;
        send(msg::LoginReply, payload::loginStatusRefused(m, payload::Refusal::Malformed));
        return;
    }
    // Each refused name is matched both in the market's code page and as UTF-8.
    for (const QString& name : o.refuse) {
        if (user == m.encode(name) || user == name.toUtf8()) {
            logLine(QStringLiteral("login refused: user %1 is on the refused list").arg(printable(user)));
            m_loggedIn = false;
            send(msg::LoginReply, payload::loginStatusRefused(m, payload::Refusal::Refused));
            return;
        }
    }

    m_user = user;
    m_loggedIn = true;
    // Alerts fired during an earlier login are forgotten, so the new login gets them again.
    m_firedAlerts.clear();
    Account& a = account();
    logLine(QStringLiteral("login ok: user %1%2").arg(printable(user), o.afterHours ? QStringLiteral(" (after hours)") : QString()));
    // Until the user has stored a group, the server's starter groups are offered; they are not
    // saved to the account here.
    const QList<UserGroup> groups = a.groupsStored ? a.groups : payload::starterGroups(m);
    send(msg::LoginReply, payload::loginReply(payload::loginStatusOk(m, o.afterHours), proto::kClientVersion, groups));
    // The login reply is followed by every settings section, then the user block, the reference
    // conditions and the providers, in this order.
    for (int section = 0; section < proto::settings::kSections; ++section)
        send(msg::ServerSettings, payload::serverSettings(m, section, m_server.webSettingsLines()));
    send(msg::UserBlock, payload::userBlock(a));
    send(msg::ReferenceConditions, payload::referenceConditions(m));
    send(msg::Providers, payload::providers());
}

void ClientSession::sendDirectory()
{
    const Market& m = m_server.market();
    for (const QByteArray& part : m_server.directoryParts())
        send(msg::Directory, part);
    // The client opens its windows once it has the directory: it goes out now, not
    // behind the lists and rankings built next.
    flushNow();
    send(msg::StockStates, payload::states(m));
    for (const QByteArray& list : payload::screeningLists(m))
        send(msg::DecisionScreening, list);
    for (const QByteArray& list : payload::commonLists(m))
        send(msg::CommonLists, list);
    send(msg::MarketTrend, m_server.trendSoFar());
    send(msg::EnergyDaily, payload::energyRanking(m, false));
    send(msg::PickLists, payload::pickLists(m));
    for (const QByteArray& list : payload::userPickLists(m))
        send(msg::UserPickList, list);
    send(msg::Scrolling, payload::scrollingText(m, proto::scrolling::Weights));
    send(msg::Scrolling, payload::scrollingText(m, proto::scrolling::Messages));
    send(msg::Notice, payload::taggedNotice(m));
    if (!m_server.options().notice.isEmpty())
        send(msg::PlainNotice, m.encode(m_server.options().notice));
    // Pushes, alerts, trend and futures all check this flag, so nothing is pushed to a client that
    // has not yet received the directory.
    m_directorySent = true;
}

void ClientSession::answerList(int code, const QByteArray& text)
{
    const Market& m = m_server.market();
    // One trailing ';' is removed before the request text is compared.
    const QByteArray request = text.endsWith(';') ? text.chopped(1) : text;
    switch (code) {
    case RealtimeEnergy: send(msg::EnergyIntraday, payload::energyRanking(m, true)); return;
    case GainMoney: send(msg::GainByAmount, payload::gainList(m, false)); return;
    case GainPercent: send(msg::GainByPercent, payload::gainList(m, true)); return;
    case BuySellOrSynthesis:
        if (request == proto::text::kBuySell)
            send(msg::BuySellLists, payload::buySellLists(m));
        else if (request == proto::text::kSynthesis)
            futuresSynthesis();
        else
            logLine(QStringLiteral("'%1' is not served by this server version").arg(printable(request)));
        return;
    case SelectStock:
        // "Request select stock " + Big5 即時 (real time) or 盤後 (after hours).
        if (request.endsWith(proto::text::kRealTimeBig5))
            send(msg::DailyScreening, payload::screeningResults(m, true));
        else if (request.endsWith(proto::text::kAfterHoursBig5))
            send(msg::DailyScreening, payload::screeningResults(m, false));
        else
            logLine(QStringLiteral("unknown screening request"));
        return;
    default: return;
    }
}

void ClientSession::quotePage(const QByteArray& text)
{
    // "tag;K;K;..." (the last key has no closing ';'). Read in place: a quote page is
    // asked for on every scroll, so no field is copied.
    const QByteArrayView all(text);
    // The tag is the text before the first ';', or the whole text when there is no ';'; an empty
    // request has no tag and is refused.
    qsizetype at = all.indexOf(';');
    bool ok = false;
    const int tag = all.isEmpty() ? -1 : tagOf(all.first(at < 0 ? all.size() : at).toByteArray(), &ok);
    if (!ok) {
        logLine(QStringLiteral("quote request without a window tag"));
        return;
    }
    QList<int> rows;
    // Unknown and repeated keys are dropped, and at most kMaxQuoteRows rows are kept;
    // "2;2330;2317;2330" subscribes tag 2 to two rows. The loop ends after the field with no ';'
    // following it.
    while (at >= 0 && rows.size() < kMaxQuoteRows) {
        const qsizetype from = at + 1;
        at = all.indexOf(';', from);
        const QByteArrayView key = all.sliced(from, (at < 0 ? all.size() : at) - from).trimmed();
        const int index = m_server.market().resolve(key);
        if (index >= 0 && !rows.contains(index))
            rows.append(index);
    }
    // setPage clears the tag's daily, minute and tick feeds. The new quote rows replace the old
    // ones even when empty; then nothing is sent and the tag gets no quote pushes.
    setPage(tag, Page::Quote);
    m_quoteRows[tag] = rows;
    if (!rows.isEmpty())
        send(msg::Quotes, m_server.quoteCache().rows(m_server.market(), rows), Packing::Literals);
}

// Both the stock key in the first field and the tag in the second must be valid; on false, the
// outputs may hold partial values and callers do not use them.
bool ClientSession::stockAndTag(const QByteArray& text, const char* what, int* index, int* tag)
{
    // "kind,code;tag;" or "K;tag;"
    const QList<QByteArray> f = splitFields(text, ';');
    bool ok = false;
    *tag = f.size() >= 2 ? tagOf(f[1], &ok) : -1;
    *index = f.isEmpty() ? -1 : m_server.market().resolve(f[0].trimmed());
    if (!ok || *index < 0) {
        logLine(QStringLiteral("%1 for an unknown stock or without a window tag").arg(QLatin1String(what)));
        return false;
    }
    return true;
}

void ClientSession::dailyBars(const QByteArray& text)
{
    int index = -1, tag = -1;
    if (!stockAndTag(text, "daily bars", &index, &tag))
        return;
    // setPage keeps m_dailyStock for a daily page, and the new stock is stored after it, where
    // sendDaily reads it.
    setPage(tag, Page::Daily);
    m_dailyStock[tag] = index;
    sendDaily(tag, true);
}

void ClientSession::sendDaily(int tag, bool full)
{
    const Market& m = m_server.market();
    const int index = m_dailyStock[tag];
    // -1 marks a tag without a daily chart.
    if (index < 0)
        return;
    const DemoStock& s = m.stock(index);
    const payload::DailySeries d = payload::dailySeries(m, index);
    const bool letters = m_server.options().dailyForm == ServerOptions::DailyForm::Letters;
    if (!full) {
        // 105 reaches the trading page and the day chart; 109/12 keeps the day chart's
        // direction line.
        send(msg::DailyUpdate, payload::dailyUpdate(s, d));
        if (letters)
            send(msg::DailyRecords, payload::letteredUpdate(s, d));
        return;
    }
    // The trading page fills only after 105 and the back-test values.
    if (letters) {
        send(msg::DailyRecords, payload::letteredHistory(s, d));
        send(msg::DailyUpdate, payload::dailyUpdate(s, d));
        send(msg::DailyRecords, payload::backTestRecord(s, d));
    } else {
        // first, set by dailyHistory, is passed on to dailyIndicators.
        int first = 0;
        send(msg::DailyHistory, payload::dailyHistory(s, d, &first));
        send(msg::BackTest2, payload::dailyIndicators(s, d, first));
        send(msg::DailyUpdate, payload::dailyUpdate(s, d));
        send(msg::BackTest, payload::backTestText(s, d));
    }
}

void ClientSession::olderDailyBars(const QByteArray& text)
{
    // "<chart text>;tag;" where the chart text is "kind,code,firstDate" or "K,firstDate":
    // the bars before the first one the chart holds.
    const QList<QByteArray> f = splitFields(text, ';');
    bool ok = false;
    // The tag is only checked for validity; the older bars are sent without it.
    if (f.size() >= 2)
        tagOf(f[1], &ok);
    const QList<QByteArray> chart = f.isEmpty() ? QList<QByteArray>() : f[0].split(',');
    int index = -1;
    bool dateOk = false;
    qint64 before = 0;
    // Three chart fields give a "kind,code" key and two give a plain key; any other count leaves
    // index at -1, and the request is refused.
    if (chart.size() == 3) {
        index = m_server.market().resolve(chart[0].trimmed() + ',' + chart[1].trimmed());
        before = chart[2].trimmed().toLongLong(&dateOk);
    } else if (chart.size() == 2) {
        index = m_server.market().resolve(chart[0].trimmed());
        before = chart[1].trimmed().toLongLong(&dateOk);
    }
    if (!ok || index < 0 || !dateOk) {
        logLine(QStringLiteral("older bars: expected \"kind,code,firstDate;tag;\""));
        return;
    }
    const Market& m = m_server.market();
    // The first date is clamped into 32-bit range, so an out-of-range value asks for the bars
    // before the earliest or latest possible date instead of wrapping.
    const QByteArray p = payload::olderBars(m.stock(index), payload::dailySeries(m, index),
                                            std::int32_t(std::clamp<qint64>(before, INT32_MIN, INT32_MAX)),
                                            m_server.options().dailyForm == ServerOptions::DailyForm::Columns);
    if (p.isEmpty()) {
        logLine(QStringLiteral("older bars: none before %1").arg(before));
        return;
    }
    send(msg::DailyRecords, p);
}

void ClientSession::minuteBars(const QByteArray& text)
{
    // "K;tag;minutes;"
    const QList<QByteArray> f = splitFields(text, ';');
    bool ok = false, periodOk = false;
    const int tag = f.size() >= 3 ? tagOf(f[1], &ok) : -1;
    const int period = f.size() >= 3 ? f[2].trimmed().toInt(&periodOk) : 0;
    const int index = f.isEmpty() ? -1 : m_server.market().resolve(f[0].trimmed());
    // Periods outside 1..60 minutes are refused, as are unknown stocks and bad tags.
    if (!ok || !periodOk || period < 1 || period > 60 || index < 0) {
        logLine(QStringLiteral("minute bars: expected \"K;tag;minutes;\" with 1..60 minutes and a known stock"));
        return;
    }
    setPage(tag, Page::Minute);
    // The new subscription replaces any older one on this tag, and its full history goes out at
    // once.
    m_minute[tag] = {index, period, -1, 0};
    sendMinuteHistory(tag);
}

void ClientSession::sendMinuteHistory(int tag)
{
    MinuteSub& sub = m_minute[tag];
    const Market& m = m_server.market();
    const payload::MinuteView v = payload::minuteView(m, sub.stock, sub.period);
    int first = 0;
    // The second page's period gets the forms only that page takes.
    const bool second = sub.period == m_server.options().secondMinutePeriod;
    send(second ? msg::MinuteBarsSecond : msg::MinuteBars, payload::minuteHistory(m, v, &first));
    send(second ? msg::MinutePaneSecond : msg::MinutePanes, payload::minuteStrength(m, v, first));
    // The client's newest bar and the index of today's first bar are remembered; onMarketStep
    // compares them with the current bar to notice when a new bar begins.
    sub.clientBar = v.lastBar();
    sub.todayFirst = v.series.todayFirst;
}

void ClientSession::pushMinute(int tag)
{
    MinuteSub& sub = m_minute[tag];
    const Market& m = m_server.market();
    const payload::MinuteView v = payload::minuteView(m, sub.stock, sub.period);
    const int n = v.lastBar();
    int k = sub.clientBar;
    // A full history is resent when nothing has been sent yet, when the view has fewer bars than
    // the client holds, or when the client is more than 30 bars behind.
    if (k < 0 || n < k || n - k > 30) {
        sendMinuteHistory(tag);
        return;
    }
    // Three records that start with the client's newest bar roll in two new bars; the
    // client tells three records by a payload of 501 bytes or more, which needs a head
    // "K;period;" of at least 9 bytes.
    const int head = int(m.stock(sub.stock).key.size()) + 2 + int(QByteArray::number(sub.period).size());
    const msg::Type update = sub.period == m_server.options().secondMinutePeriod ? msg::MinuteUpdateSecond : msg::MinuteUpdate;
    // With key 2330 and period 5, the head is 4 + 2 + 1 = 7 bytes, so only two-record updates go
    // out. With a head of 9 or more, client bar 10 and newest bar 15, records 10..12 and 12..14
    // are sent, then bars 14 and 15 singly, and clientBar becomes 15.
    while (head >= 9 && n - k >= 2) {
        send(update, payload::minuteUpdate(m, v, {k, k + 1, k + 2}));
        k += 2;
    }
    // Two records: the bar in place (a newer one rolls the client's bars), the prediction.
    for (; k <= n; ++k)
        send(update, payload::minuteUpdate(m, v, {k, -1}));
    sub.clientBar = n;
}

void ClientSession::stockMessage(const QByteArray& text)
{
    int index = -1, tag = -1;
    if (!stockAndTag(text, "stock message", &index, &tag))
        return;
    // A message page clears the tag's daily, minute and tick feeds and gets no pushes of its own.
    setPage(tag, Page::Message);
    send(msg::StockMessage, payload::stockMessage(m_server.market(), index));
}

void ClientSession::tickPage(const QByteArray& text)
{
    int index = -1, tag = -1;
    if (!stockAndTag(text, "tick data", &index, &tag))
        return;
    setPage(tag, Page::Tick);
    // -1 as the sent slot makes the first send a full one.
    m_tick[tag] = {index, -1};
    sendTicks(tag, true);
}

void ClientSession::sendTicks(int tag, bool full)
{
    SlotSub& sub = m_tick[tag];
    const Market& m = m_server.market();
    const std::vector<TickSlot> ticks = tickSlots(m, sub.stock);
    const int current = int(ticks.size()) - 1;
    // A full resend happens when asked for, before any slot was sent, when the slot count went
    // back, or when more than kMaxSlotUpdates slots were missed.
    if (full || sub.sentSlot < 0 || current < sub.sentSlot || current - sub.sentSlot > kMaxSlotUpdates) {
        send(msg::Ticks, payload::tickData(m, sub.stock, ticks));
    } else {
        // The slot sent last gets its final values, then each new one.
        for (int k = sub.sentSlot; k <= current; ++k)
            send(msg::Ticks, payload::tickData(m, sub.stock, ticks, k));
    }
    // With no ticks, current is -1, so the next call sends in full again.
    sub.sentSlot = current;
}

void ClientSession::smallTickChart(const QByteArray& text)
{
    // "tag;kind,code;" or "tag;K;"
    const QList<QByteArray> f = splitFields(text, ';');
    bool ok = false;
    // Unlike the other stock requests, this one puts the tag first.
    const int tag = f.isEmpty() ? -1 : tagOf(f[0], &ok);
    const int index = f.size() >= 2 ? m_server.market().resolve(f[1].trimmed()) : -1;
    if (!ok || index < 0) {
        logLine(QStringLiteral("small trend chart for an unknown stock or without a window tag"));
        return;
    }
    // Index 1 holds the stock asked for and index 0 the stock downStockOf returns for it; setPage
    // is not called, so the tag's other feeds stay.
    m_small[tag][1] = {index, -1};
    m_small[tag][0] = {payload::downStockOf(m_server.market(), index), -1};
    sendSmallTicks(tag, true);
}

void ClientSession::sendSmallTicks(int tag, bool full)
{
    const Market& m = m_server.market();
    for (proto::smallticks::Side side : {proto::smallticks::Stock, proto::smallticks::LowerStock}) {
        SlotSub& sub = m_small[tag][side];
        // A side without a stock is skipped. Each side keeps its own sent slot and picks full or
        // per-slot updates by the same rules as sendTicks.
        if (sub.stock < 0)
            continue;
        const std::vector<TickSlot> ticks = tickSlots(m, sub.stock);
        const int current = int(ticks.size()) - 1;
        if (full || sub.sentSlot < 0 || current < sub.sentSlot || current - sub.sentSlot > kMaxSlotUpdates) {
            send(msg::SmallTicks, payload::smallTickData(tag, side, payload::tickData(m, sub.stock, ticks)));
        } else {
            for (int k = sub.sentSlot; k <= current; ++k)
                send(msg::SmallTicks, payload::smallTickData(tag, side, payload::tickData(m, sub.stock, ticks, k)));
        }
        sub.sentSlot = current;
    }
}

void ClientSession::transactionList(const QByteArray& text)
{
    // "tag;1;kind;code;first;count;;": first -1 asks for the newest `count` trades
    // (then the new ones as they come), else for trades first..first+count-1.
    const QList<QByteArray> f = text.split(';');
    bool ok = false, firstOk = false, countOk = false;
    const int tag = f.size() >= 6 ? tagOf(f[0], &ok) : -1;
    const int index = f.size() >= 6 ? m_server.market().resolve(f[2].trimmed() + ',' + f[3].trimmed()) : -1;
    const int first = f.size() >= 6 ? f[4].trimmed().toInt(&firstOk) : 0;
    const int count = f.size() >= 6 ? f[5].trimmed().toInt(&countOk) : 0;
    if (!ok || index < 0 || !firstOk || !countOk) {
        logLine(QStringLiteral("transaction list: expected \"tag;1;kind;code;first;count;\" for a known stock"));
        return;
    }
    const Market& m = m_server.market();
    const int total = int(m.trades(index).size());
    // count is clamped to 0..kMaxTradesPerMessage, so one request never asks for more trades than
    // one message holds.
    const int wanted = std::clamp(count, 0, kMaxTradesPerMessage);
    if (first < 0) {
        // With 500 trades and a count of 100, trades 400..499 are asked for. The subscription
        // resumes after the trades actually sent, and pushTrades sends whatever the payload left
        // out.
        const int from = std::max(0, total - wanted);
        int sent = 0;
        send(msg::TransactionList, payload::transactions(m, index, proto::trades::Full, from, wanted, &sent));
        m_trades[tag] = {index, from + sent};
        pushTrades(tag);
        return;
    }
    // A request for older trades is answered once and leaves the tag's trade subscription as it
    // was.
    send(msg::TransactionList, payload::transactions(m, index, proto::trades::OlderTrades, first, wanted));
}

void ClientSession::pushTrades(int tag)
{
    TradeSub& sub = m_trades[tag];
    const Market& m = m_server.market();
    const int total = int(m.trades(sub.stock).size());
    // Catches up in messages of at most kMaxTradesPerMessage trades; the loop stops if a payload
    // carries none, since it would otherwise repeat forever.
    while (sub.sent < total) {
        int sent = 0;
        send(msg::TransactionList, payload::transactions(m, sub.stock, proto::trades::NewTrades, sub.sent, std::min(kMaxTradesPerMessage, total - sub.sent), &sent));
        if (sent <= 0)
            break;
        sub.sent += sent;
        m_tradesPushed += sent;
    }
}

void ClientSession::futuresIndex()
{
    // The flag makes sendFutures repeat the index series; series 0 is the synthesis, which
    // futuresSynthesis sends.
    m_futures = true;
    const Market& m = m_server.market();
    for (int series = 1; series < payload::kFuturesSeries; ++series) {
        send(msg::FuturesContract, payload::futuresSeries(m, series));
        send(msg::FuturesHistory, payload::futuresHistory(m, series));
    }
}

void ClientSession::futuresSynthesis()
{
    m_synthesis = true;
    send(msg::FuturesSynthesis, payload::futuresSeries(m_server.market(), 0));
}

void ClientSession::sendFutures()
{
    // Resends only the futures views the client has asked for, and only after login and the
    // directory.
    if (!m_loggedIn || !m_directorySent)
        return;
    if (m_synthesis)
        futuresSynthesis();
    if (m_futures)
        futuresIndex();
}

void ClientSession::sendTrend(const QByteArray& trendPayload)
{
    // Nothing is queued for a stalled or closing session, matching send's own check.
    if (m_loggedIn && m_directorySent && !m_stalled && !m_closing)
        send(msg::MarketTrend, trendPayload);
}

void ClientSession::setPage(int tag, Page page)
{
    // Clears every feed of the tag that belongs to another page kind. Quote rows, list rows, small
    // tick charts and trades are left to their own requests and to clearContent.
    if (page != Page::Daily)
        m_dailyStock[tag] = -1;
    if (page != Page::Minute)
        m_minute[tag] = {};
    if (page != Page::Tick)
        m_tick[tag] = {};
}

// After a day roll, every feed of every tag is sent afresh: states first, then per tag the quote
// rows, list prices, daily update, minute history, full ticks and small ticks, and finally the
// trend and futures.
void ClientSession::onDayRolled()
{
    if (!m_loggedIn || !m_directorySent)
        return;
    const Market& m = m_server.market();
    send(msg::StockStates, payload::states(m));
    for (int tag = 0; tag < kTags; ++tag) {
        if (!m_quoteRows[tag].isEmpty())
            send(msg::Quotes, m_server.quoteCache().rows(m, m_quoteRows[tag]), Packing::Literals);
        for (int from = 0; from < m_listRows[tag].size(); from += kListPricesPerMessage)
            send(msg::PageData, payload::listPrices(m, m_listRows[tag].mid(from, kListPricesPerMessage)));
        if (m_dailyStock[tag] >= 0)
            sendDaily(tag, false);
        if (m_minute[tag].stock >= 0)
            sendMinuteHistory(tag);
        if (m_tick[tag].stock >= 0)
            sendTicks(tag, true);
        if (m_small[tag][0].stock >= 0 || m_small[tag][1].stock >= 0)
            sendSmallTicks(tag, true);
        if (m_trades[tag].stock >= 0) {
            // The trade list is sent empty as a full list and the sent count reset to 0, so
            // pushTrades later sends the new day's trades from the first one.
            send(msg::TransactionList, payload::transactions(m, m_trades[tag].stock, proto::trades::Full, 0, 0));
            m_trades[tag].sent = 0;
        }
    }
    send(msg::MarketTrend, m_server.trendSoFar());
    sendFutures();
}

void ClientSession::nameListPrices(const QByteArray& body)
{
    // "tag;kind,code;kind,code;..."
    const QList<QByteArray> f = splitFields(body, ';');
    bool ok = false;
    const int tag = f.isEmpty() ? -1 : tagOf(f[0], &ok);
    if (!ok) {
        logLine(QStringLiteral("name-list prices without a window tag"));
        return;
    }
    QList<int> rows;
    // Unknown keys are dropped, but unlike on the quote page, repeats are kept. At most
    // kMaxListRows rows are taken, sent in messages of kListPricesPerMessage rows each.
    for (int i = 1; i < f.size() && rows.size() < kMaxListRows; ++i) {
        const int index = m_server.market().resolve(f[i].trimmed());
        if (index >= 0)
            rows.append(index);
    }
    m_listRows[tag] = rows;
    for (int from = 0; from < rows.size(); from += kListPricesPerMessage)
        send(msg::PageData, payload::listPrices(m_server.market(), rows.mid(from, kListPricesPerMessage)));
}

void ClientSession::clearContent(const QByteArray& text)
{
    const QList<QByteArray> f = splitFields(text, ';');
    bool ok = false;
    // The first field must be the clear-content text and the second the tag.
    const int tag = f.size() >= 2 && f[0] == proto::text::kClearContent ? tagOf(f[1], &ok) : -1;
    if (!ok) {
        logLine(QStringLiteral("malformed ClearContent"));
        return;
    }
    // Every feed of the tag is cleared, so no further pushes go to that window.
    m_quoteRows[tag].clear();
    m_listRows[tag].clear();
    setPage(tag, Page::None);
    m_small[tag][0] = m_small[tag][1] = {};
    m_trades[tag] = {};
}

// ---- account uploads ------------------------------------------------------------------------

Account& ClientSession::account()
{
    // Only m_user is kept in the session, so the reference is looked up in the store each time;
    // the store caches the account after the first call.
    return m_server.accounts().account(m_user);
}

void ClientSession::saveAccount()
{
    QString error;
    // A failed write is only logged; the store has already taken the new data into its cache.
    if (!m_server.accounts().save(account(), &error))
        logLine(QStringLiteral("account %1 not saved: %2").arg(printable(m_user), error));
}

void ClientSession::uploadGroup(const QByteArray& text)
{
    // "g;name;K,K,...,K;" or "g;name;;"
    const qsizetype first = text.indexOf(';');
    const qsizetype second = first < 0 ? -1 : text.indexOf(';', first + 1);
    bool ok = false;
    // first > 0 refuses an empty group number. The group must be 0..kGroupCount-1, and a second
    // ';' must follow the name.
    const int g = first > 0 ? text.left(first).trimmed().toInt(&ok) : -1;
    if (!ok || g < 0 || g >= kGroupCount || second < 0) {
        logLine(QStringLiteral("malformed group upload"));
        return;
    }
    UserGroup group;
    // The name lies between the first two ';', so it holds none; it is cut to 23 bytes on whole
    // characters, and commas become spaces.
    group.name = CodePage::cutWhole(text.mid(first + 1, second - first - 1), kGroupNameMax);
    group.name.replace(',', ' ');
    QByteArray keys = text.mid(second + 1);
    if (const qsizetype end = keys.indexOf(';'); end >= 0)
        keys.truncate(end);
    int unknown = 0;
    // Keys must exist in the market. Unknown ones are counted for the log; repeats and keys past
    // the 20th are dropped without notice. "3;Tech;2330,2317,ZZZ;" with ZZZ unknown stores group
    // 3, named Tech, with two keys.
    for (const QByteArray& k : keys.split(',')) {
        const QByteArray key = k.trimmed();
        if (key.isEmpty())
            continue;
        if (m_server.market().indexOfKey(key) < 0) {
            ++unknown;
            continue;
        }
        if (group.keys.size() < kGroupKeys && !group.keys.contains(key))
            group.keys.append(key);
    }
    Account& a = account();
    // The first stored group starts from the starter groups, so the other nine groups offered at
    // login are kept.
    if (!a.groupsStored) {
        a.groups = payload::starterGroups(m_server.market());
        a.groupsStored = true;
    }
    a.groups[g] = group;
    saveAccount();
    logLine(QStringLiteral("group %1 stored: %2 keys%3").arg(g).arg(group.keys.size()).arg(unknown ? QStringLiteral(", %1 unknown dropped").arg(unknown) : QString()));
}

void ClientSession::saveCondition(const QByteArray& text)
{
    // "slot;condition;"
    const qsizetype first = text.indexOf(';');
    bool ok = false;
    const int slot = first > 0 ? text.left(first).trimmed().toInt(&ok) : -1;
    // The condition is everything after the first ';', with one trailing ';' removed.
    QByteArray condition = first >= 0 ? text.mid(first + 1) : QByteArray();
    if (condition.endsWith(';'))
        condition.chop(1);
    // setCondition refuses a slot outside 0..9, text of 250 bytes or more, and text holding a NUL;
    // nothing is saved in that case.
    if (!ok || !account().setCondition(slot, condition)) {
        logLine(QStringLiteral("condition not stored (slot or length out of range)"));
        return;
    }
    saveAccount();
    // The screening result follows; a condition that does not parse matches nothing.
    QList<int> matches;
    QString error;
    if (!m_server.screen().evaluate(condition, &matches, &error))
        logLine(QStringLiteral("condition not evaluated: %1").arg(error));
    else
        logLine(QStringLiteral("condition matched %1 stocks").arg(matches.size()));
    send(msg::ScreeningResult, payload::screeningResult(m_server.market(), matches));
}

void ClientSession::uploadAlerts(const QByteArray& body)
{
    Account& a = account();
    // An upload of exactly 4560 bytes replaces the whole block, condition slots included; anything
    // else is read as alert-table text and changes only the alert records.
    if (body.size() == kUserBlockSize) {
        a.block = body;
        logLine(QStringLiteral("user block stored"));
    } else {
        QList<QByteArray> rejected;
        const QList<AlertRecord> records = parseAlertTable(body, &rejected);
        a.setAlerts(records);
        logLine(QStringLiteral("alert table stored: %1 records%2").arg(records.size()).arg(rejected.isEmpty() ? QString() : QStringLiteral(", %1 malformed skipped").arg(rejected.size())));
    }
    // Fired alerts are forgotten, so the new table is judged from scratch, and it is judged at
    // once.
    m_firedAlerts.clear();
    saveAccount();
    evaluateAlerts();
}

void ClientSession::reportPushes(qsizetype quoteRows)
{
    // The update rate a client is served, for load measurements (bench/idle-cost).
    if (!m_pushReportClock.isValid())
        m_pushReportClock.start();
    // The clock starts on the first call; counts accumulate until 10 s have passed, then are
    // logged (unless quiet) and reset.
    m_quoteRowsPushed += quoteRows;
    const qint64 ms = m_pushReportClock.elapsed();
    if (ms < 10000)
        return;
    if (!m_server.options().quiet) {
        logLine(QStringLiteral("pushed %1 quote rows in %2 ms").arg(m_quoteRowsPushed).arg(ms));
        if (m_tradesPushed > 0)
            logLine(QStringLiteral("pushed %1 trades in %2 ms").arg(m_tradesPushed).arg(ms));
    }
    m_quoteRowsPushed = 0;
    m_tradesPushed = 0;
    m_pushReportClock.restart();
}

void ClientSession::evaluateAlerts()
{
    if (!m_loggedIn || !m_directorySent)
        return;
    const QList<AlertRecord> table = account().alerts();
    if (table.isEmpty())
        return;
    // m_firedAlerts is passed by pointer to the evaluator. The texts go out as one message with
    // each text ended by ';', so a and b become "a;b;".
    const QList<QByteArray> texts = payload::evaluateAlerts(m_server.market(), table, &m_firedAlerts);
    if (!texts.isEmpty())
        send(msg::Alerts, texts.join(';') + ';');
}

// ---- pushes ---------------------------------------------------------------------------------

void ClientSession::onMarketStep(const std::vector<char>& changed)
{
    if (!m_loggedIn || !m_directorySent || m_stalled || m_closing)
        return;
    // When the socket's buffer, the batch and the slow-mode queue together exceed kPushBacklog,
    // this client skips the whole step.
    if (m_socket->bytesToWrite() + m_out.size() + m_pending.size() > kPushBacklog)
        return;  // the client is not reading: updates wait for the next step
    // Collects each changed stock once across all tags, so a stock shown in two windows is sent
    // once; indices outside changed are ignored.
    auto moved = [&](const QList<int>* rows) {
        QList<int> out;
        for (int t = 0; t < kTags; ++t)
            for (int i : rows[t])
                if (i >= 0 && std::size_t(i) < changed.size() && changed[std::size_t(i)] && !out.contains(i))
                    out.append(i);
        return out;
    };
    const QList<int> quotes = moved(m_quoteRows);
    for (int from = 0; from < quotes.size(); from += kQuoteUpdatesPerMessage)
        send(msg::PageData, m_server.quoteCache().updates(m_server.market(), quotes.mid(from, kQuoteUpdatesPerMessage)));
    reportPushes(quotes.size());
    const QList<int> prices = moved(m_listRows);
    for (int from = 0; from < prices.size(); from += kListPricesPerMessage)
        send(msg::PageData, payload::listPrices(m_server.market(), prices.mid(from, kListPricesPerMessage)));

    const Market& m = m_server.market();
    auto changedStock = [&](int i) { return i >= 0 && std::size_t(i) < changed.size() && changed[std::size_t(i)]; };
    const int slot = currentSlot(m);
    for (int tag = 0; tag < kTags; ++tag) {
        if (changedStock(m_dailyStock[tag]))
            sendDaily(tag, false);
        const MinuteSub& minute = m_minute[tag];
        // A minute chart is pushed when its stock moved, or when today's first bar plus the
        // current bar index no longer equals the client's newest bar, which happens once a new bar
        // has begun.
        if (minute.stock >= 0 && (changedStock(minute.stock) || minute.todayFirst + currentBar(m, minute.period) != minute.clientBar))
            pushMinute(tag);
        // Tick feeds also update when the current slot has moved past the one last sent, even
        // without a trade.
        if (m_tick[tag].stock >= 0 && (changedStock(m_tick[tag].stock) || slot != m_tick[tag].sentSlot))
            sendTicks(tag, false);
        const SlotSub* small = m_small[tag];
        if ((small[1].stock >= 0 && (changedStock(small[1].stock) || slot != small[1].sentSlot)) ||
            (small[0].stock >= 0 && (changedStock(small[0].stock) || slot != small[0].sentSlot)))
            sendSmallTicks(tag, false);
        if (changedStock(m_trades[tag].stock))
            pushTrades(tag);
    }
    // Alerts are judged after all pushes of the step.
    evaluateAlerts();
}

void ClientSession::sendMarketAlert(const QByteArray& text)
{
    if (m_loggedIn && m_directorySent)
        send(msg::Alerts, text + ';');
}

// ---- output ---------------------------------------------------------------------------------

void ClientSession::send(int type, const QByteArray& plain, Packing packing)
{
    // A stalled or closing session takes no more output.
    if (m_stalled || m_closing)
        return;
    // When more than kMaxBacklog bytes are unsent, counting the socket's buffer, the batch and the
    // slow-mode queue, the session is aborted.
    if (m_socket->bytesToWrite() + m_out.size() + m_pending.size() > kMaxBacklog) {
        closeBad(QStringLiteral("the client reads nothing: more than 64 MB unsent"));
        return;
    }
    const QByteArray frame = m_encoder.encode(type, plain, packing);
    // An empty frame means the payload did not fit; the message is dropped and the session goes
    // on.
    if (frame.isEmpty()) {
        logLine(QStringLiteral("type %1 not sent: %2 bytes do not fit a frame").arg(type).arg(plain.size()));
        return;
    }
    const ServerOptions& o = m_server.options();
    // The stall option writes half of one frame and then sends nothing more, leaving the client
    // inside an unfinished message.
    if (o.stallAfter >= 0 && m_sent >= o.stallAfter) {
        logLine(QStringLiteral("stalling inside message %1 (type %2)").arg(m_sent + 1).arg(type));
        writeOut(frame.left(frame.size() / 2));
        m_stalled = true;
        return;
    }
    // Garbage goes between messages, never before the first.
    if (o.garbage && m_sent > 0)
        writeOut(garbageBytes());
    writeOut(frame);
    ++m_sent;
    m_server.noteSent(frame.size());
    // m_sent counts whole frames; drop-after closes the session once that count is reached.
    if (o.dropAfter >= 0 && m_sent >= o.dropAfter)
        closeSoon("drop-after reached");
}

// n is 1 + r % 16, so 1..16 bytes. A raw byte equal to the sync byte is replaced by 0x09 before
// scrambling.
QByteArray ClientSession::garbageBytes()
{
    // 1..16 bytes that never unscramble to the sync byte.
    const int n = 1 + int(splitMix64(m_garbageState) % 16);
    QByteArray g;
    for (int i = 0; i < n; ++i) {
        std::uint8_t b = std::uint8_t(splitMix64(m_garbageState));
        if (b == proto::kSync)
            b = 0x09;
        g.append(char(scramble::scrambleToClient(b)));
    }
    return g;
}

void ClientSession::writeOut(const QByteArray& bytes)
{
    QByteArray out;
    // The tunnel head goes in front of the first bytes written after a POST head, once per head.
    if (m_tunnel && m_headDue) {
        out = kTunnelHead;
        m_headDue = false;
    }
    out += bytes;
    // In slow mode, all output goes to m_pending and drainSlow meters it out; starting the timer
    // resets the budget, so idle time earns no credit.
    if (m_server.options().slowBytesPerSecond > 0) {
        m_pending += out;
        if (!m_slowTimer.isActive()) {
            m_slowClock.start();
            m_slowBudget = 0;
            m_slowTimer.start();
        }
        return;
    }
    // One write per burst: many small writes would each wait for the socket. A long
    // burst goes out in 64 KB pieces so the client reads while the rest is built.
    m_out += out;
    // At 64 KB the batch is written at once. Below that, one queued call per event-loop turn
    // writes it, and m_flushQueued keeps only one such call pending.
    if (m_out.size() >= 65536) {
        flushNow();
        return;
    }
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_flushQueued = false;
                flushOut();
            },
            Qt::QueuedConnection);
    }
}

void ClientSession::flushNow()
{
    flushOut();
    m_socket->flush();   // as much as the socket takes now, without waiting
}

void ClientSession::flushOut()
{
    if (!m_out.isEmpty()) {
        // Hands the whole batch to the socket in one write and clears it.
        m_socket->write(m_out);
        m_out.clear();
    }
}

void ClientSession::drainSlow()
{
    const double rate = m_server.options().slowBytesPerSecond;
    // The budget grows by rate times elapsed time, so at 1000 B/s a 50 ms tick adds 50 bytes. It
    // is capped at one second's worth (at least 1 byte), and fractions carry over: at 10 B/s the
    // first tick gives 0.5 and writes nothing, and the next writes 1 byte.
    m_slowBudget += rate * double(m_slowClock.restart()) / 1000.0;
    m_slowBudget = std::min(m_slowBudget, std::max(1.0, rate));  // no bursts after a pause
    const qsizetype n = std::min<qsizetype>(m_pending.size(), qsizetype(m_slowBudget));
    if (n > 0) {
        m_socket->write(m_pending.constData(), n);
        m_pending.remove(0, n);
        m_slowBudget -= double(n);
    }
    // Once the queue is empty the timer stops, and a close requested meanwhile by closeSoon
    // disconnects now.
    if (m_pending.isEmpty()) {
        m_slowTimer.stop();
        if (m_closing)
            m_socket->disconnectFromHost();
    }
}

void ClientSession::closeSoon(const char* why)
{
    // Repeated calls do nothing after the first.
    if (m_closing)
        return;
    m_closing = true;
    logLine(QStringLiteral("closing: %1").arg(QLatin1String(why)));
    // What was written is still delivered; in slow mode once it has trickled out.
    flushOut();
    // In slow mode, the disconnect waits until drainSlow has emptied m_pending.
    if (m_pending.isEmpty())
        m_socket->disconnectFromHost();
}

void ClientSession::closeBad(const QString& why)
{
    // Returns early only when the session is both closing and finished, so a graceful close still
    // in progress can be turned into an abort.
    if (m_closing && m_finished)
        return;
    m_closing = true;
    logLine(QStringLiteral("closing bad session: %1 (%2 bytes and %3 commands in %4 s)")
                .arg(why)
                .arg(m_bytesIn)
                .arg(m_commands)
                .arg(double(m_age.elapsed()) / 1000.0, 0, 'f', 1));
    m_slowTimer.stop();
    // Both output buffers are dropped and the socket is aborted, so unsent data is discarded.
    m_pending.clear();
    m_out.clear();
    m_socket->abort();
    onDisconnected();  // when abort() did not report it already
}

}  // namespace demo

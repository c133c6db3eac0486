/*
 * Builds and sends the client's commands. textPacket and binaryPacket lay out the frames; sendText
 * and sendBinary check canSend and hand each frame to transmit, which scrambles it, puts a POST
 * head before it in tunnel mode and writes it to the socket. Group, condition-slot and user-block
 * edits made while the link is down are kept in m_pendingGroups and m_blockEdits.
 * sendDirectoryAndLists sends them after login, and overlayUserBlock lays them over the block the
 * server returns, dropping the ones already sent.
 */
#include "link/ClientCommands.h"

#include "market/UserBlock.h"

#include "foundation/CodePage.h"
#include "foundation/Crc16.h"
#include "foundation/FixedField.h"
#include "foundation/Scramblers.h"
#include "foundation/ZlibCodec.h"
#include "link/LinkLog.h"
#include "link/LinkProtocol.h"
#include "link/LinkSocket.h"
#include "link/ProxyRequests.h"
#include "market/MarketStore.h"

#include <cstring>


namespace {

// Decimal text of an int, used for every numeric field, e.g. 42 becomes "42".
QByteArray num(int value)
{
    return QByteArray::number(value);
}

// The request words followed by the ';' that ends them.
QByteArray request(const char* words)
{
    return QByteArray(words) + ';';
}

}  // namespace

// Starts from the process-wide code-page mode; setChinaMode can change it later.
ClientCommands::ClientCommands(MarketStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_china(CodePage::isChinaMode())
{
}

ClientCommands::~ClientCommands() = default;

// Picks the simplified form in China mode and the traditional form otherwise; both literals are
// UTF-8 source text.
QString ClientCommands::twoForm(const char* big5Form, const char* gbForm) const
{
    return QString::fromUtf8(m_china ? gbForm : big5Form);
}

// ---- packet forms ---------------------------------------------------------------------

std::optional<QByteArray> ClientCommands::textPacket(std::uint8_t code, QByteArrayView text)
{
    // The length travels in one byte after the code, so a text longer than kMaxText cannot be
    // framed and gives nothing rather than being cut.
    if (text.size() > kMaxText)
        return std::nullopt;
    // Layout: marker, command code, length byte, then the text as given.
    QByteArray packet;
    packet.reserve(proto::kTextHeadSize + text.size());
    packet.append(char(kTextMarker));
    packet.append(char(code));
    packet.append(char(std::uint8_t(text.size())));
    packet.append(text.data(), text.size());
    return packet;
}

std::optional<QByteArray> ClientCommands::binaryPacket(std::uint8_t code, QByteArrayView payload)
{
    // The packet with its head plus 12 bytes of room must stay below the work buffer.
    if (proto::kBinaryHeadSize + payload.size() + 12 >= kWorkBuffer)
        return std::nullopt;
    // The compressed body can be larger than the input, so the body plus CRC is checked against
    // the work buffer a second time after packing.
    const std::optional<QByteArray> packed = zlibCompress(payload.data(), std::size_t(payload.size()));
    if (!packed || proto::kBinaryHeadSize + packed->size() + proto::kCrcSize > kWorkBuffer)
        return std::nullopt;
    // The length field counts the compressed body plus the CRC, low byte first; a 300-byte body
    // with a 2-byte CRC gives 302, sent as 0x2E then 0x01.
    const int length = int(packed->size()) + proto::kCrcSize;
    QByteArray packet;
    packet.reserve(proto::kBinaryHeadSize + packed->size() + proto::kCrcSize);
    packet.append(char(kBinaryMarker));
    packet.append(char(code));
    packet.append(char(length & 0xFF));
    packet.append(char((length >> 8) & 0xFF));
    packet.append(*packed);
    // The CRC covers only the compressed body, not the marker, code or length, and is appended low
    // byte first.
    const std::uint16_t crc = crc16(*packed);
    packet.append(char(crc & 0xFF));
    packet.append(char(crc >> 8));
    return packet;
}

// ---- sending --------------------------------------------------------------------------------

bool ClientCommands::canSend() const
{
    // Offline mode, a missing socket or a closed connection all refuse the send before any framing
    // is done.
    if (m_offline || !m_socket || !m_socket->isConnected())
        return false;
    // Before the proxy relays, every byte would be read as part of the handshake.
    if (m_reader && m_reader->proxyHandshake().inUse && !m_reader->proxyHandshake().done)
        return false;
    return true;
}

bool ClientCommands::transmit(QByteArray packet)
{
    // Scrambling is in place on this by-value copy, and it happens before the POST head is added,
    // so the head itself goes out unscrambled.
    scramble::apply<scramble::scrambleToServer>(packet.data(), std::size_t(packet.size()));
    QByteArray out;
    if (!m_postHead.isEmpty()) {
        // Each packet gets its own head, sized for the scrambled packet that follows it.
        out = proxy::postPacketHead(m_postHead, int(packet.size()));
        out += packet;
    } else {
        out = std::move(packet);
    }
    // A short or failed write counts as a lost link: the rest is not retried, sendFailed is raised
    // and false comes back.
    const qint64 written = m_socket->write(out.constData(), out.size());
    if (written != out.size()) {
        qCWarning(lcLink) << "write refused by the socket:" << written << "of" << out.size() << "bytes";
        emit sendFailed();
        return false;
    }
    return true;
}

bool ClientCommands::sendText(std::uint8_t code, QByteArrayView text)
{
    if (!canSend())
        return false;
    // An oversized text is logged and dropped here, so the caller only sees false.
    const std::optional<QByteArray> packet = textPacket(code, text);
    if (!packet) {
        qCWarning(lcLink) << "command" << code << "not sent: its text of" << text.size() << "bytes exceeds"
                          << kMaxText;
        return false;
    }
    return transmit(*packet);
}

bool ClientCommands::sendBinary(std::uint8_t code, QByteArrayView payload)
{
    if (!canSend())
        return false;
    const std::optional<QByteArray> packet = binaryPacket(code, payload);
    if (!packet) {
        qCWarning(lcLink) << "binary command" << code << "not sent: a payload of" << payload.size()
                          << "bytes does not pack";
        return false;
    }
    return transmit(*packet);
}

// ---- keep-alive ------------------------------------------------------------------------------

void ClientCommands::sendKeepAlive()
{
    // The receive path is told before the send, whether or not the send itself succeeds.
    if (m_reader)
        m_reader->touchKeepAlive();
    // The keep-alive carries the client version and ';'; the counter below runs even if this send
    // is refused.
    sendText(KeepAlive, QByteArray(proto::kClientVersion) + ';');
    // While connected, each keep-alive takes one from the counter and keepAliveAnswered puts it
    // back to kKeepAliveStart; starting at 5, the fifth unanswered keep-alive in a row reaches 0
    // and closes the socket. Without a connection, the counter is reset so a new link starts full.
    const bool active = m_socket && m_socket->isConnected();
    if (active)
        --m_keepAliveCounter;
    else
        m_keepAliveCounter = kKeepAliveStart;
    if (m_keepAliveCounter <= 0) {
        m_keepAliveCounter = kKeepAliveStart;
        if (active) {
            qCInfo(lcLink) << "no keep-alive answer: closing the connection";
            // The signal goes out before the socket is closed.
            emit keepAliveExpired();
            m_socket->close();
        }
    }
}

// ---- login ------------------------------------------------------------------------------------

QString ClientCommands::credentialError(const QByteArray& user, const QByteArray& password, bool chinaMode)
{
    // Static, so the mode comes in as a parameter rather than from m_china.
    auto twoForm = [chinaMode](const char* big5Form, const char* gbForm) {
        return QString::fromUtf8(chinaMode ? gbForm : big5Form);
    };
    // The password is checked first, so its message wins when both fields are bad; the user name
    // must also be non-empty.
    auto has = [](const QByteArray& text) { return text.contains(',') || text.contains(';') || text.contains('\0'); };
    if (has(password))
        return twoForm("*** 密碼不可含有 \",\" 或 \";\" 字元,請重新輸入 ***",
                              "*** 密码不可含有 \",\" 或 \";\" 字符,请重新输入 ***");
    if (user.isEmpty() || has(user))
        return twoForm("*** 帳號名稱不可為空,也不可含有 \",\" 或 \";\" 字元 ***",
                              "*** 账号名称不可为空,也不可含有 \",\" 或 \";\" 字符 ***");
    // "QVh" + user + "," + password
    if (QByteArrayView(proto::kProductTag).size() + 1 + user.size() + 1 + password.size() > kMaxText)
        return twoForm("*** 帳號名稱或密碼過長 ***", "*** 账号名称或密码过长 ***");
    return {};
}

bool ClientCommands::setCredentials(const QByteArray& user, const QByteArray& password, QString* error)
{
    // The result is written to *error even when empty, so a caller's old message is cleared;
    // refused credentials leave the stored ones unchanged.
    const QString problem = credentialError(user, password, m_china);
    if (error)
        *error = problem;
    if (!problem.isEmpty())
        return false;
    m_user = user;
    m_password = password;
    return true;
}

bool ClientCommands::sendLogin(QString* error)
{
    // Checked again here because sendLogin can run without setCredentials having succeeded, e.g.
    // with the empty defaults.
    const QString problem = credentialError(m_user, m_password, m_china);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        qCWarning(lcLink) << "login not sent: the credentials are refused";
        emit statusText(problem);
        return false;
    }
    // The login reply brings the groups again.
    m_store.clearUserGroup(0);
    // Group 0 is cleared even when the send is then refused.
    if (!canSend())
        return false;
    // The keep-alive goes first and the status cell shows the permission check before the login
    // text is sent.
    sendKeepAlive();
    emit statusCell(twoForm("權限檢查中...", "权限检查中..."));
    // The login text is the product tag, the login mark, the user name, ',' and the password.
    return sendText(Login, QByteArray(proto::kProductTag) + proto::text::kLoginMark + m_user + ',' + m_password);
}

void ClientCommands::sendDirectoryAndLists()
{
    // Groups edited while the link was down replace what the login reply brought.
    for (const auto& [index, group] : m_pendingGroups)
        m_store.setUserGroup(index, group);
    // Groups are re-resolved only against a loaded directory; without one they keep what they
    // hold.
    if (m_store.directoryLoaded())
        m_store.refreshGroups();
    // Order after login: the directory request, each list of kLoginLists in turn, the kept groups,
    // then the kept user-block edits.
    sendText(AllStock, proto::text::kAllStock);
    for (int number : kLoginLists)
        sendListRequest(number);
    // The indexes are copied first because sendPendingGroup erases a sent group from
    // m_pendingGroups, which would break a loop over the map itself.
    std::vector<int> unsent;
    for (const auto& entry : m_pendingGroups)
        unsent.push_back(entry.first);
    for (int index : unsent)
        sendPendingGroup(index);
    sendBlockEdits();
}

bool ClientCommands::sendListRequest(int number)
{
    // Lists 0 and 1 send the same buy/sell request; 5 and 6 both use SelectStock with different
    // trailing words.
    switch (number) {
    case 0:
    case 1: return sendText(BuySellOrSynthesis, request(proto::text::kBuySell));
    case 2: return sendText(GainMoney, request(proto::text::kGainMoney));
    case 3: return sendText(GainPercent, request(proto::text::kGainPercent));
    case 4: return sendText(RealtimeEnergy, request(proto::text::kRealtimeEnergy));
    case 5: return sendText(SelectStock, proto::text::kSelectStock + request(proto::text::kRealTimeBig5));
    case 6: return sendText(SelectStock, proto::text::kSelectStock + request(proto::text::kAfterHoursBig5));
    case 7: return sendText(FuturesIndex, request(proto::text::kFuturesIndex));
    case 8: return sendText(BuySellOrSynthesis, request(proto::text::kSynthesis));
    default: return false;
    }
}

// ---- per-window requests ----------------------------------------------------------------------

bool ClientCommands::requestForStock(const STOCK_NAME& stock, int requestKind, int tag)
{
    namespace request = proto::request;
    // Kind, ',' and the fixed-field code; SmallTrend puts the tag before them, the others after.
    const QByteArray kindCode = num(stock.kind) + ',' + fixedField(stock.code);
    switch (requestKind) {
    case request::Daily: return sendText(DailyBars, kindCode + ';' + num(tag) + ';');
    case request::Messages: return sendText(StockMessages, kindCode + ';' + num(tag) + ';');
    case request::Ticks: return sendText(Ticks, kindCode + ';' + num(tag) + ';');
    case request::SmallTrend: return sendText(SmallTickChart, num(tag) + ';' + kindCode + ';');
    default: return false;
    }
}

bool ClientCommands::requestWithText(QByteArrayView text, int requestKind, int pageTag, int tag)
{
    namespace request = proto::request;
    // The fixed-field view of the text is used for the text packets, while NameListPrices sends
    // the text as given inside a binary packet.
    const QByteArray t = fixedFieldView(text).toByteArray();
    switch (requestKind) {
    case request::Daily: return sendText(DailyBars, t + ';' + num(tag) + ';');
    case request::Minute1:
    case request::Minute2: return sendText(MinuteBars, t + ';' + num(tag) + ';' + num(pageTag) + ';');
    case request::Messages: return sendText(StockMessages, t + ';' + num(tag) + ';');
    case request::Ticks: return sendText(Ticks, t + ';' + num(tag) + ';');
    case request::Quotes: return sendText(Quotes, num(tag) + ';' + t);
    case request::SmallTrend: return sendText(SmallTickChart, num(tag) + ';' + t + ';');
    case request::OlderDaily: return sendText(OlderDailyBars, t + ';' + num(tag) + ';');
    case request::NameListPrices: return sendBinary(VisibleRows, num(tag) + ';' + text.toByteArray());
    case request::Transactions: return sendText(Transactions, num(tag) + ';' + t + ';');
    default: return false;
    }
}

bool ClientCommands::sendClearContent(int tag)
{
    return sendText(ClearContent, request(proto::text::kClearContent) + num(tag) + ';');
}

// ---- uploads ------------------------------------------------------------------------------------

std::optional<USER_GROUP> ClientCommands::rebuildGroup(const QByteArray& name, const QList<STOCK_NAME>& entries)
{
    // Value-initialised, so fields not set below are zero.
    USER_GROUP group{};
    market::copyField(group.name, name);
    for (STOCK_NAME& slot : group.stocks) {
        // Seven bytes copy the six dashes and their terminating NUL; these filler slots are what
        // the upload and the rebuild skip by their leading '-'.
        std::memcpy(slot.key, "------", 7);
        std::memcpy(slot.name, "------", 7);
    }
    int used = 0;
    for (const STOCK_NAME& entry : entries) {
        // Blank and filler entries take no slot; 25 entries of which 5 are fillers fill all 20
        // slots exactly.
        if (entry.key[0] == '\0' || entry.key[0] == '-')
            continue;
        // A 21st real entry fails the whole rebuild rather than cutting the list.
        if (used == kGroupSlots)
            return std::nullopt;
        STOCK_NAME& slot = group.stocks[used++];
        slot = entry;
        // The last byte of each copied field is forced to NUL so every field ends inside its
        // array.
        slot.key[sizeof slot.key - 1] = '\0';
        slot.code[sizeof slot.code - 1] = '\0';
        slot.name[sizeof slot.name - 1] = '\0';
    }
    return group;
}

bool ClientCommands::sendGroupUpload(int index, const USER_GROUP& group)
{
    if (index < 0 || index >= kUserGroupCount)
        return false;
    // The edit is the user's whatever the link does: kept now, sent now or at the
    // next login.
    m_store.setUserGroup(index, group);
    m_store.refreshGroups();
    m_pendingGroups[index] = group;
    emit groupUploaded(index);
    return sendPendingGroup(index);
}

bool ClientCommands::sendPendingGroup(int index)
{
    const auto pending = m_pendingGroups.find(index);
    if (pending == m_pendingGroups.end())
        return false;
    const USER_GROUP& group = pending->second;
    // For group 3 named "Tech" whose slots hold directory keys A1 and B2, the text becomes
    // "3;Tech;A1,B2;"; with no key found it is "3;Tech;;".
    QByteArray text = num(index) + ';' + fixedField(group.name) + ';';
    bool any = false;
    for (const STOCK_NAME& slot : group.stocks) {
        const QByteArray key = fixedField(slot.key);
        // Empty keys, fillers and keys the directory does not know are left out without a message.
        if (key.isEmpty() || key.startsWith('-') || !m_store.findByKey(key.constData()))
            continue;
        text += key + ',';
        any = true;
    }
    if (any)
        text[text.size() - 1] = ';';
    else
        text += ';';
    // On a refused send the group stays pending and is sent again after the next login.
    if (!sendText(GroupUpload, text))
        return false;
    m_pendingGroups.erase(pending);
    return true;
}

bool ClientCommands::sendConditionSlot(int slot, QByteArrayView text)
{
    const QByteArrayView t = fixedFieldView(text);
    // The limit applies to the fixed-field view of the text, so 250 bytes or more are refused and
    // nothing is kept.
    if (t.size() > kMaxConditionText) {
        qCWarning(lcLink) << "condition slot" << slot << "not saved: its text of" << t.size() << "bytes is too long";
        return false;
    }
    const QByteArray upload = num(slot) + ';' + t.toByteArray() + ';';
    // Each slot takes kConditionSlotSize bytes of the user block, so slot 2 starts at twice that
    // size.
    const int offset = slot * UserBlock::kConditionSlotSize;
    // A send now makes any kept edit of this slot obsolete, so it is dropped.
    if (canSend()) {
        m_blockEdits.erase(offset);
        return sendText(ConditionSave, upload);
    }
    // The slot range is checked only before keeping an edit.
    if (slot < 0 || slot >= UserBlock::kConditionSlots)
        return false;
    QByteArray bytes = t.toByteArray();
    // Padded with NULs to the full slot so the overlay also clears the tail of a longer old text.
    bytes.append(QByteArray(UserBlock::kConditionSlotSize - bytes.size(), '\0'));
    // The edit is kept for the next login, but false comes back because nothing was sent now.
    m_blockEdits[offset] = BlockEdit{bytes, ConditionSave, false, upload, false};
    return false;
}

bool ClientCommands::sendUserBlock(QByteArrayView upload, QByteArrayView area, int offset)
{
    if (canSend()) {
        m_blockEdits.erase(offset);
        return sendBinary(UserBlockUpload, upload);
    }
    // Only a non-empty area that lies wholly inside the user block is kept; without one, an edit
    // made offline is not kept.
    if (!area.isEmpty() && offset >= 0 && offset + area.size() <= UserBlock::kSize)
        m_blockEdits[offset] = BlockEdit{area.toByteArray(), UserBlockUpload, true, upload.toByteArray(), false};
    return false;
}

void ClientCommands::sendBlockEdits()
{
    // Edits already sent are skipped; a refused send leaves sent false, so the edit is tried again
    // at the next login.
    for (auto& [offset, edit] : m_blockEdits) {
        if (edit.sent)
            continue;
        edit.sent = edit.binary ? sendBinary(edit.code, edit.upload) : sendText(edit.code, edit.upload);
    }
}

void ClientCommands::overlayUserBlock(QByteArray& block)
{
    // A short block is left as it is and the edits are kept.
    if (block.size() < UserBlock::kSize)
        return;
    for (auto it = m_blockEdits.begin(); it != m_blockEdits.end();) {
        const BlockEdit& edit = it->second;
        // Only edits that fit inside the block are laid over it; unsent edits stay in the map for
        // the next login.
        if (it->first >= 0 && it->first + edit.bytes.size() <= block.size())
            block.replace(it->first, edit.bytes.size(), edit.bytes);
        // Once the block of the login that sent it has come, the server has the edit.
        it = edit.sent ? m_blockEdits.erase(it) : std::next(it);
    }
}

#pragma once

// The commands the client sends the server: text packets (0x07, code, one length
// byte, text) and binary packets (0x06, code, 16-bit length, zlib body, CRC-16),
// scrambled and written through the socket's own buffer; in HTTP POST tunnel mode
// each packet goes behind its own POST head. Also the keep-alive with its counter.

#include "foundation/Protocol.h"
#include "link/ClientRead.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

class LinkSocket;
class MarketStore;
struct STOCK_NAME;
struct USER_GROUP;

class ClientCommands : public QObject, public KeepAliveSender {
    Q_OBJECT
public:
    using Code = proto::cmd::Code;
    using enum proto::cmd::Code;
    using BinaryCode = proto::cmd::BinaryCode;
    using enum proto::cmd::BinaryCode;

    static constexpr std::uint8_t kTextMarker = proto::kTextMarker;
    static constexpr std::uint8_t kBinaryMarker = proto::kBinaryMarker;
    static constexpr int kMaxText = proto::kMaxCommandText;
    static constexpr int kWorkBuffer = proto::kCommandBuffer;
    static constexpr int kMaxConditionText = 249;   // condition texts of 250 bytes or more are not sent
    static constexpr int kKeepAliveStart = 5;
    static constexpr int kKeepAliveConnected = 2;
    static constexpr int kGroupSlots = 20;
    // List requests after login, in this order.
    static constexpr int kLoginLists[] = {0, 8, 7, 2, 3, 4, 6, 5};

    explicit ClientCommands(MarketStore& store, QObject* parent = nullptr);
    ~ClientCommands() override;

    void setSocket(LinkSocket* socket) { m_socket = socket; }
    // Keep-alive stamp and proxy state of the receive path.
    void setReader(C_READ_DATA* reader) { m_reader = reader; }
    // Which form of the program's texts (default: the process-wide China mode).
    void setChinaMode(bool on) { m_china = on; }
    // Nothing is sent in offline mode.
    void setOffline(bool on) { m_offline = on; }
    bool isOffline() const { return m_offline; }
    // HTTP POST tunnel: the handshake head of the attempt, or empty for any other route.
    void setPostHead(const QByteArray& head) { m_postHead = head; }
    const QByteArray& postHead() const { return m_postHead; }

    // ---- packet forms (not scrambled) ----
    // Nothing when the text does not fit the one-byte length.
    static std::optional<QByteArray> textPacket(std::uint8_t code, QByteArrayView text);
    // Nothing when the payload is too large for the work buffer or does not compress.
    static std::optional<QByteArray> binaryPacket(std::uint8_t code, QByteArrayView payload);

    // ---- sending ----
    // True when the packet went into the socket's buffer. Nothing is sent offline,
    // without a connection, or while a proxy handshake is under way. A text that
    // does not fit or a payload that does not pack is logged and dropped; a write the
    // socket refuses raises sendFailed().
    bool sendText(std::uint8_t code, QByteArrayView text);
    bool sendBinary(std::uint8_t code, QByteArrayView payload);

    // ---- keep-alive ----
    void sendKeepAlive() override;
    int keepAliveCounter() const { return m_keepAliveCounter; }
    void setKeepAliveCounter(int value) { m_keepAliveCounter = value; }
    // A keep-alive answer from the server (type 5).
    void keepAliveAnswered() { m_keepAliveCounter = kKeepAliveStart; }

    // ---- login ----
    // Empty when the user name and password can go into the login text, else a
    // message for the user: a password holding "," or ";" would change the command.
    static QString credentialError(const QByteArray& user, const QByteArray& password, bool chinaMode);
    // User name and password in the mode's code page, as the login dialog encoded them.
    bool setCredentials(const QByteArray& user, const QByteArray& password, QString* error = nullptr);
    const QByteArray& user() const { return m_user; }
    // Keep-alive first, then "QVh<user>,<password>". False (nothing sent) without a
    // connection or when the credentials are refused; *error says why for the latter.
    bool sendLogin(QString* error = nullptr);
    // After a successful login reply: groups re-resolved against a loaded directory,
    // "AllStock", then the list requests of kLoginLists.
    void sendDirectoryAndLists();
    // List request 0..8; false for any other number.
    bool sendListRequest(int number);

    // ---- per-window requests ----
    // Request kinds 0, 3, 4 and 9; nothing for any other kind.
    bool requestForStock(const STOCK_NAME& stock, int requestKind, int tag);
    // Request kinds 0, 1, 2, 3, 4, 5, 9, 11, 13 (binary), 15; nothing for any other.
    bool requestWithText(QByteArrayView text, int requestKind, int pageTag, int tag);
    bool sendClearContent(int tag);

    // ---- uploads ----
    // The group's slots rebuilt from an edited list: every slot "------", then the
    // entries whose key is neither empty nor starts with "-", in order. Nothing when
    // there are more than 20 such entries.
    static std::optional<USER_GROUP> rebuildGroup(const QByteArray& name, const QList<STOCK_NAME>& entries);
    // "g;name;" then the keys of the slots found in the directory, each followed by
    // "," with the last one turned into ";" (";" alone when none is). Group 0..9.
    // The store keeps the group at once; when it cannot be sent now (offline, link
    // down) it is sent after the next login and false comes back.
    bool sendGroupUpload(int index, const USER_GROUP& group);
    bool hasPendingGroups() const { return !m_pendingGroups.empty(); }
    // Condition slot save (254): "slot;text;". Texts of 250 bytes or more are not sent.
    // A slot that cannot be sent now is kept and sent after the next login (false).
    bool sendConditionSlot(int slot, QByteArrayView text);
    // The server-kept user block (binary 1): `upload` is what is sent. `area`, the
    // bytes the edit stands for in the user block from `offset` on, keeps an edit made
    // while the link is down: it is sent after the next login (false now).
    bool sendUserBlock(QByteArrayView upload, QByteArrayView area = {}, int offset = 0);
    // The user block the server sends at login was made before the edits that login
    // sends: they are laid over it here (a block shorter than the whole is left alone).
    void overlayUserBlock(QByteArray& block);
    bool hasPendingBlockEdits() const { return !m_blockEdits.empty(); }

signals:
    // Texts for the first status cell and the message cell.
    void statusCell(const QString& text);
    void statusText(const QString& text);
    // The socket refused a write: the link is down.
    void sendFailed();
    // The keep-alive counter ran out and the socket was closed.
    void keepAliveExpired();
    // A group was edited: the store holds the rebuilt slots, the groups are
    // re-resolved; the windows are told.
    void groupUploaded(int group);

private:
    bool transmit(QByteArray packet);
    bool sendPendingGroup(int index);
    bool canSend() const;
    QString twoForm(const char* big5Form, const char* gbForm) const;

    MarketStore& m_store;
    LinkSocket* m_socket = nullptr;
    C_READ_DATA* m_reader = nullptr;
    bool m_china = true;
    bool m_offline = false;
    QByteArray m_postHead;
    int m_keepAliveCounter = kKeepAliveStart;
    std::map<int, USER_GROUP> m_pendingGroups;   // edited, not yet sent
    // Condition slots and the alert table edited while the link was down, by their
    // offset in the user block.
    struct BlockEdit {
        QByteArray bytes;      // laid over the user block at the offset
        std::uint8_t code = 0; // the command that uploads it
        bool binary = false;
        QByteArray upload;
        bool sent = false;     // sent at the last login; its block has not come yet
    };
    std::map<int, BlockEdit> m_blockEdits;
    void sendBlockEdits();
    QByteArray m_user;
    QByteArray m_password;
};

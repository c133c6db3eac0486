#pragma once

// Accounts of the demo server. Any well-formed name logs in; what the server keeps
// per account (the user groups and the 4560-byte user block with the screening
// condition slots and the alert table) is stored as one JSON file per account under
// the data folder, written atomically. Without a data folder it lives in memory only.

#include "foundation/CodePage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace demo {

inline constexpr int kUserBlockSize = 4560;
inline constexpr int kConditionSlots = 10;
inline constexpr int kConditionSlotSize = 256;
inline constexpr int kAlertRecords = 50;
inline constexpr int kAlertRecordSize = 40;
inline constexpr int kAlertTableOffset = kConditionSlots * kConditionSlotSize;  // 2560
static_assert(kAlertTableOffset + kAlertRecords * kAlertRecordSize == kUserBlockSize);

inline constexpr int kGroupCount = 10;
inline constexpr int kGroupKeys = 20;
inline constexpr int kGroupNameMax = 23;   // bytes

struct UserGroup {
    QByteArray name;
    QList<QByteArray> keys;
};

// One alert record of the user block.
struct AlertRecord {
    QByteArray key;     // at most 15 bytes
    QByteArray upper;   // price texts, at most 9 bytes each
    QByteArray lower;
    std::int32_t bits = 0;   // 1 >= upper, 2 <= lower, 4 buy, 8 sell, 16 bottom, 32 top, 64 over-fall, 128 over-rise
};

struct Account {
    QByteArray user;
    QByteArray block = QByteArray(kUserBlockSize, '\0');
    QList<UserGroup> groups = QList<UserGroup>(kGroupCount);
    bool groupsStored = false;   // false: the server's starter group is offered

    // Condition slot text (up to its NUL), slot 0..9.
    QByteArray condition(int slot) const;
    // Stores `text` in a slot; false for a bad slot or a text of 250 bytes or more.
    bool setCondition(int slot, QByteArrayView text);
    QList<AlertRecord> alerts() const;   // the used records, in order
    void setAlerts(const QList<AlertRecord>& records);
};

// At most `max` bytes of a code-page text, never ending inside a double-byte character.
inline QByteArray cutWhole(QByteArrayView text, int max) { return CodePage::cutWhole(text, max); }

// Login names: 1..32 bytes, printable ASCII or double-byte text, no ',' ';' or blank.
// Passwords: 1..64 printable bytes.
bool wellFormedUser(QByteArrayView user);
bool wellFormedPassword(QByteArrayView password);

// Parses the alert table upload: "K,bits,upper,lower;" per record (an empty price
// is sent as "0"). Malformed records are skipped; at most 50 are taken.
QList<AlertRecord> parseAlertTable(QByteArrayView text, QList<QByteArray>* rejected = nullptr);

class AccountStore {
public:
    // dataDir empty: nothing is written.
    explicit AccountStore(const QString& dataDir = {});

    // The account, loaded from its file the first time; a new one when none exists
    // or the file is unreadable.
    Account& account(const QByteArray& user);
    // Writes the account's file; false (and *error) when it cannot be written.
    bool save(const Account& account, QString* error = nullptr);

    QString filePath(const QByteArray& user) const;
    // [A-Za-z0-9_-] kept, every other byte as %XX.
    static QString fileStem(const QByteArray& user);

    static QByteArray toJson(const Account& account);
    static std::optional<Account> fromJson(const QByteArray& json);

private:
    QString m_dir;
    QHash<QByteArray, Account> m_accounts;
};

}  // namespace demo

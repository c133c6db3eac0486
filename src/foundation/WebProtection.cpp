/*
 * Loads the query-scrambling settings and reverses the scrambling. fromSettings reads the salt and
 * key from the Setup subkey of the application key, and each value keeps its default unless it
 * passes its format check. unscrambleQuery first expands each percent escape, then undoes one byte
 * at a time.
 */
#include "foundation/WebProtection.h"

#include "foundation/Register.h"

#include <cctype>

namespace web {

AddressProtection AddressProtection::fromSettings()
{
    AddressProtection p;
    const QString key = QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup");
    const QByteArray salt = QByteArray(readRegisterValue(key, QStringLiteral("WebSalt")));
    // An absent value reads as nullptr, which gives an empty array and so keeps the default salt.
    bool saltOk = !salt.isEmpty() && salt.size() <= 32;
    for (const char c : salt)
        saltOk = saltOk && std::isalnum(uchar(c));
    if (saltOk)
        p.salt = salt;
    const QByteArray hex = QByteArray(readRegisterValue(key, QStringLiteral("WebKey"))).trimmed();
    // Twenty checked hex digits decode to exactly ten bytes, so indexing bytes[0..9] stays in
    // range.
    if (hex.size() == 20) {
        bool ok = true;
        for (const char c : hex)
            ok = ok && std::isxdigit(uchar(c));
        if (ok) {
            const QByteArray bytes = QByteArray::fromHex(hex);
            for (int i = 0; i < 10; ++i)
                p.key[size_t(i)] = std::uint8_t(bytes[i]);
        }
    }
    return p;
}

bool unscrambleQuery(const QByteArray& encoded, int index, const std::array<std::uint8_t, 10>& key, QByteArray* out)
{
    if (index < 0 || index > 9 || !out)
        return false;
    QByteArray plain;
    plain.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        std::uint8_t b = std::uint8_t(encoded[i]);
        if (b == '%') {
            // An escape needs two characters after '%', so a trailing "%4" fails.
            if (i + 2 >= encoded.size())
                return false;
            const QByteArray hex = encoded.mid(i + 1, 2);
            if (hex.size() != 2 || !std::isxdigit(uchar(hex[0])) || !std::isxdigit(uchar(hex[1])))
                return false;
            b = std::uint8_t(hex.toUInt(nullptr, 16));
            i += 2;
        }
        // The index is subtracted before the XOR, reversing the sender's order; for example, at
        // index 2 with key byte 0x17, byte 0x30 becomes 0x2E, then 0x39.
        plain += char(std::uint8_t(std::uint8_t(b - std::uint8_t(index)) ^ key[size_t(index)]));
    }
    *out = plain;
    return true;
}

}  // namespace web

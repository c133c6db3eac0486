/*
 * Hex MD5 of a text via Qt's hash; the C-string form hashes through the QByteArray form and copies
 * its 32 digits plus a terminator.
 */
#include "foundation/Md5Text.h"

#include <QCryptographicHash>

#include <cstring>

bool md5Text(const char* text, char* output, std::size_t capacity)
{
    if (text == nullptr || *text == '\0' || output == nullptr || capacity <= 32)
        return false;
    const QByteArray hex = md5Text(QByteArray(text));
    std::memcpy(output, hex.constData(), 32);
    output[32] = '\0';
    return true;
}

QByteArray md5Text(const QByteArray& text)
{
    if (text.isEmpty())
        return {};
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

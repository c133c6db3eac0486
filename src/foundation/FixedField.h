#pragma once

// The text of a fixed-size field of a record or buffer: the bytes up to its first NUL,
// never past the field (a field filled to its end has no NUL).

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstring>

inline QByteArrayView fixedFieldView(const char* field, std::size_t size)
{
    if (!field || size == 0)
        return {};
    const void* nul = std::memchr(field, 0, size);
    return QByteArrayView(field, nul ? static_cast<const char*>(nul) - field : qsizetype(size));
}

inline QByteArrayView fixedFieldView(QByteArrayView field)
{
    return fixedFieldView(field.data(), std::size_t(field.size()));
}

template <std::size_t N>
QByteArrayView fixedFieldView(const char (&field)[N])
{
    return fixedFieldView(field, N);
}

// The same bytes copied.
inline QByteArray fixedField(const char* field, std::size_t size)
{
    return fixedFieldView(field, size).toByteArray();
}

template <std::size_t N>
QByteArray fixedField(const char (&field)[N])
{
    return fixedField(field, N);
}

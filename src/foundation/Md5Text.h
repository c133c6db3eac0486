#pragma once

#include <QByteArray>

#include <cstddef>

// MD5 digest of a zero-terminated text as 32 lower-case hex digits plus a
// terminating zero. Returns false and leaves `output` untouched when the text is
// null or empty, `output` is null, or `capacity` is 32 or less.
bool md5Text(const char* text, char* output, std::size_t capacity);

// The same digest as a 32-character QByteArray; empty for empty text.
QByteArray md5Text(const QByteArray& text);

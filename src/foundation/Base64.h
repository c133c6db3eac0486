#pragma once

#include <QByteArray>

#include <cstddef>

// Base64 with the standard alphabet (A-Z a-z 0-9 + /) and '=' padding.
class CBase64Utils {
public:
    // MIME-style text: a CR LF pair follows every 76 output characters (every 19th
    // whole group of four, including when it is the last group). The padded final
    // group never completes a line, so no CR LF follows it.
    static QByteArray encode(const void* bytes, std::size_t count);
    static QByteArray encode(const QByteArray& bytes) { return encode(bytes.constData(), std::size_t(bytes.size())); }

    // One unbroken line, as HTTP headers (Proxy-Authorization: Basic ...) need it.
    static QByteArray encodeNoBreaks(const void* bytes, std::size_t count);
    static QByteArray encodeNoBreaks(const QByteArray& bytes) { return encodeNoBreaks(bytes.constData(), std::size_t(bytes.size())); }

    static constexpr int LineLength = 76;

private:
    static QByteArray encodeImpl(const unsigned char* in, std::size_t count, bool lineBreaks);
};

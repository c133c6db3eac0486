#include "mainframe/WebAddress.h"

#include <cctype>

namespace {

// "name:" in front, where the name is a scheme's (a letter, then letters, digits,
// "+", "-", ".") and no port number follows the colon.
bool hasScheme(const QByteArray& text)
{
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0 || !std::isalpha(uchar(text[0])))
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const uchar c = uchar(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return colon + 1 >= text.size() || !std::isdigit(uchar(text[colon + 1]));
}

}  // namespace

QUrl webAddressUrl(const QByteArray& address, bool addScheme)
{
    QByteArray text = address.trimmed();
    for (const char c : text)
        if (uchar(c) <= ' ' || c == 0x7f)
            return {};
    if (!hasScheme(text)) {
        if (!addScheme || text.isEmpty())
            return {};
        text.prepend("http://");
    }
    const QUrl url(QString::fromLatin1(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    return url;
}

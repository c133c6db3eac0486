#include "mainframe/WebAddress.h"

QUrl webAddressUrl(const QByteArray& address, bool addScheme)
{
    QByteArray text = address.trimmed();
    for (const char c : text)
        if (uchar(c) <= ' ' || c == 0x7f)
            return {};
    const QByteArray lower = text.toLower();
    const bool hasScheme = lower.startsWith("http://") || lower.startsWith("https://");
    if (!hasScheme) {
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

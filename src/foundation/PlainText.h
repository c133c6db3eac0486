#pragma once

// Texts from the server (list titles, cell texts, names of groups, classes and pages)
// are shown as they are, never as markup or shortcuts.

#include <QString>

namespace plaintext {

// A tool tip shows rich text when its text looks like markup ("<b>…", "<img …>"); this
// form is always taken as rich text and shows the text literally, line breaks kept.
inline QString toolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Menu items and buttons read "&" as the mark of a shortcut key: doubled, it shows.
inline QString menuCaption(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

}  // namespace plaintext

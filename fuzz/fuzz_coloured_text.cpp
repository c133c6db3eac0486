// Coloured server texts (scrolling texts, status-bar messages): "</C" hex "/>" colour
// tags between plain text. The input is taken as UTF-8 and as Latin-1 so both broken
// tags and odd characters reach the parser.
#include "mainframe/ImageEffect.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void parse(const QString& text)
{
    const QList<ColouredSegment> segments = parseColouredText(text);
    qsizetype total = 0;
    for (const ColouredSegment& s : segments) {
        check(!s.text.isEmpty());
        check(s.colour.isValid());
        total += s.text.size();
    }
    // Tags only ever remove characters.
    check(total <= text.size());
    // A tag built for the colour of each segment reads back as that colour.
    if (!segments.isEmpty()) {
        const QColor c = segments.last().colour;
        const QList<ColouredSegment> again = parseColouredText(colourTag(c) + QStringLiteral("x"));
        check(again.size() == 1 && again.first().colour == c && again.first().text == QStringLiteral("x"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    parse(QString::fromUtf8(bytes, qsizetype(size)));
    parse(QString::fromLatin1(bytes, qsizetype(size)));
    return 0;
}

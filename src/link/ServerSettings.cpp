/*
 * Turns server-settings payloads into the fields of a ServerSettings record. sectionOf reads the
 * leading section number and gives the offset of the body that follows it. The body is handled by
 * the apply method for that section. Bodies are ';'-separated lines: splitLines trims them and
 * drops blank ones, and splitAtBlank cuts each line into a first word and the rest. Each apply
 * method clears its own fields before reading, so a repeated section replaces the earlier one
 * instead of merging with it. The address accessors at the end read the map that applyWebAddresses
 * fills.
 */
#include "link/ServerSettings.h"

#include "foundation/CodePage.h"
#include "link/LinkProtocol.h"

#include <algorithm>

namespace {

// Cuts at every ';' and once more at the end, trimming each piece and skipping empty ones; for
// example "a; ;b" gives "a" and "b", and an empty body gives an empty list.
QList<QByteArrayView> splitLines(QByteArrayView body)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    // The bound is <= so that the piece after the last ';' is emitted when i reaches size; body[i]
    // is not read then, because the size test short-circuits.
    for (qsizetype i = 0; i <= body.size(); ++i) {
        if (i == body.size() || body[i] == ';') {
            QByteArrayView line = body.sliced(start, i - start).trimmed();
            if (!line.isEmpty())
                lines.append(line);
            start = i + 1;
        }
    }
    return lines;
}

// Splits at the first blank: word before, the rest after (untrimmed apart from that blank).
void splitAtBlank(QByteArrayView line, QByteArrayView* word, QByteArrayView* rest)
{
    const qsizetype blank = line.indexOf(' ');
    if (blank < 0) {
        *word = line;
        *rest = {};
    } else {
        *word = line.first(blank);
        *rest = line.sliced(blank + 1);
    }
}

// The size test comes first because first(n) requires n to be no more than the text's size.
bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    if (text.size() < prefix.size())
        return false;
    return text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// Blanks around the number are allowed; a non-number, zero or a negative value all give -1, so "
// 500" gives 500 and "0" gives -1.
int parsePositive(QByteArrayView text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 0 ? value : -1;
}

}  // namespace

int ServerSettings::sectionOf(QByteArrayView payload, int* bodyOffset)
{
    *bodyOffset = 0;
    int value = 0;
    qsizetype i = 0;
    // At most nine digits are read, so value stays below 1,000,000,000 and cannot overflow int.
    for (; i < payload.size() && i < 9; ++i) {
        const char c = payload[i];
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    // At least one digit is needed, and a ';' must come right after it: "3;x" gives 3 with offset
    // 2, while "1234567890;" stops after nine digits at '0' and gives -1.
    if (i == 0 || i >= payload.size() || payload[i] != ';')
        return -1;
    *bodyOffset = int(i + 1);
    return value;
}

bool ServerSettings::isReservedWord(QByteArrayView caption)
{
    static constexpr const char* kWords[] = {"EDITION", "VERSION", "SEPARATOR", "HIDDEN", "NONE"};
    // The comparison is case-sensitive, so "Edition" is not reserved.
    return std::any_of(std::begin(kWords), std::end(kWords), [&](const char* w) { return caption == QByteArrayView(w); });
}

void ServerSettings::applyHelpMenu(QByteArrayView body, bool chinaMode, bool gbDisplay)
{
    helpEntries.clear();
    for (QByteArrayView line : splitLines(body)) {
        // The cap counts accepted entries only, so skipped lines do not use up any of the 20
        // places.
        if (helpEntries.size() >= kMaxHelpEntries)
            break;
        QByteArrayView caption, url;
        // The caption is the first word, so it cannot hold a blank. For example, "Guide  index.htm
        // " gives caption "Guide" and url "index.htm" after the trim.
        splitAtBlank(line, &caption, &url);
        url = url.trimmed();
        if (caption.isEmpty() || url.isEmpty() || isReservedWord(caption))
            continue;
        HelpMenuEntry entry;
        // chinaMode takes precedence, so gbDisplay matters only outside China mode.
        if (chinaMode)
            entry.caption = CodePage::decodeGb(caption);
        else if (gbDisplay)
            entry.caption = CodePage::decodeBig5Simplified(caption);
        else
            entry.caption = CodePage::decodeBig5(caption);
        entry.url = url.toByteArray();
        helpEntries.append(entry);
    }
}

void ServerSettings::applyEditions(QByteArrayView body)
{
    editionGb.clear();
    editionBig5.clear();
    for (QByteArrayView line : splitLines(body)) {
        // The fields are not trimmed, so the first one must be exactly "EDITION"; fields after the
        // third are ignored.
        const QList<QByteArray> fields = line.toByteArray().split(',');
        if (fields.size() >= 3 && fields[0] == "EDITION") {
            editionGb = fields[1];
            editionBig5 = fields[2];
        }
    }
    // This is set even when no EDITION line came, in which case both names stay empty.
    editionsReceived = true;
}

QString ServerSettings::captionSuffix(bool gbDisplay, bool withEdition) const
{
    QString text = (gbDisplay ? QStringLiteral("版号:") : QStringLiteral("版號:")) + QLatin1String(proto::kClientVersion);
    // The GB name is shown on a GB display and the Big5 name otherwise; each is decoded with its
    // own code page.
    if (withEdition)
        text += QStringLiteral("  ") + (gbDisplay ? CodePage::decodeGb(editionGb) : CodePage::decodeBig5(editionBig5));
    return text;
}

const QList<QByteArray>& ServerSettings::knownAddressKeys()
{
    // Built once on the first call; each "%s" is replaced by proto::kProductTag, and plain entries
    // stay as they are.
    static const QList<QByteArray> keys = [] {
        const char* formats[] = {
            "%s_ABOUT", "%s_OPERATION_MANUAL", "%s_UPDATE", "%s_ANNOUNCEMENT", "%s_FreeANNOUNCEMENT",
            "BASEBASIC", "NEWPROBASIC", "NEWBASIC", "VIRTUALTRADE", "VIRTUALTRADEVIP", "%s_ROLLNEWS",
            "%s_COMPSERVICE", "%s_HELPCOMMON", "%s_HELPSIMPLE", "%s_MEMBER", "%s_ROLLMSGMEMBER", "%s_SERVICE",
            "%s_NOTICE_1_URL", "%s_BROWSERPOPUP", "%s_CHAT_URL", "%s_PROTECTOR_", "SOUNDDATA", "TTSSOUNDDATA",
        };
        QList<QByteArray> out;
        for (const char* f : formats)
            out.append(QByteArray(f).replace("%s", proto::kProductTag));
        return out;
    }();
    return keys;
}

void ServerSettings::applyWebAddresses(QByteArrayView body)
{
    const QByteArray noticeKey = QByteArray(proto::kProductTag) + "_NOTICE_1_URL";
    const QByteArray chatKey = QByteArray(proto::kProductTag) + "_CHAT_URL";
    const QByteArray protectorKey = QByteArray(proto::kProductTag) + "_PROTECTOR_";
    const QByteArray popupKey = QByteArray(proto::kProductTag) + "_BROWSERPOPUP";

    // Every section-3 field is reset here, so a line missing from this payload leaves its field at
    // the default, not at its earlier value.
    addresses.clear();
    protectors.clear();
    noticeInterval = kDefaultNoticeInterval;
    noticeBrowserNumber = -1;
    noticeAddress.clear();
    browserPopup = false;

    for (QByteArrayView line : splitLines(body)) {
        QByteArrayView word, value;
        splitAtBlank(line, &word, &value);
        if (word.isEmpty())
            continue;
        // The longest known key that prefixes the word ("VIRTUALTRADEVIP" before "VIRTUALTRADE").
        const QByteArray* key = nullptr;
        for (const QByteArray& known : knownAddressKeys()) {
            // Case-insensitive prefix matching lets a word such as the protector key followed by a
            // number match its key; taking the longest match makes the order of knownAddressKeys
            // irrelevant.
            if (startsWithNoCase(word, known) && (!key || known.size() > key->size()))
                key = &known;
        }
        if (!key) {
            // Unknown words are kept under their spelling as sent; a repeated word overwrites,
            // because QMap::insert replaces.
            addresses.insert(word.toByteArray(), value.toByteArray());
            continue;
        }
        // Protector lines go only to protectors and are never put into addresses.
        if (*key == protectorKey) {
            if (protectors.size() < kMaxProtectorEntries) {
                const qsizetype comma = value.indexOf(',');
                // Split at the first ',': a value with no comma, or one that starts with a comma,
                // is dropped.
                if (comma > 0)
                    protectors.append({value.first(comma).toByteArray(), value.sliced(comma + 1).toByteArray()});
            }
            continue;
        }
        // Stored under the canonical key, not the word as sent, so address() with the exact key
        // finds it.
        addresses.insert(*key, value.toByteArray());
        if (*key == popupKey)
            browserPopup = true;
        if (*key == noticeKey) {
            // interval "," address, or interval "," number "," address
            noticeInterval = kDefaultNoticeInterval;
            const qsizetype comma = value.indexOf(',');
            // A value such as "5000,2,page" gives interval 5000, number 2 and address "page". A
            // value such as "abc,page" gives the default interval, number -1 and address "page".
            if (comma >= 0) {
                const int interval = parsePositive(value.first(comma));
                noticeInterval = interval > 0 ? interval : kDefaultNoticeInterval;
                QByteArrayView rest = value.sliced(comma + 1);
                const qsizetype second = rest.indexOf(',');
                if (second >= 0) {
                    noticeBrowserNumber = parsePositive(rest.first(second));
                    noticeAddress = rest.sliced(second + 1).toByteArray();
                } else {
                    noticeBrowserNumber = -1;
                    noticeAddress = rest.toByteArray();
                }
            }
        }
    }

    // These are derived after the loop, so the order of lines in the body does not matter. An
    // address counts as usable only when it is longer than kLongAddress bytes.
    chatAddress = addresses.value(chatKey);
    chatAvailable = chatAddress.size() > kLongAddress;
    soundSource = addresses.value("SOUNDDATA").size() > kLongAddress;
    const QByteArray tts = addresses.value("TTSSOUNDDATA");
    ttsSource = tts.size() > kLongAddress;
    // A case-sensitive substring test on the TTS address.
    ttsGoogle = ttsSource && tts.contains("google");
}

QByteArray ServerSettings::announcementAddress(const QByteArray& userName) const
{
    QByteArray address = addresses.value(QByteArray(proto::kProductTag) + "_ANNOUNCEMENT");
    // The user name goes at the very end of the address; it is not inserted after the "ID=".
    if (address.contains("ID="))
        address += userName;
    return address;
}

QByteArray ServerSettings::freeAnnouncementAddress(const QByteArray& userName) const
{
    const QByteArray address = addresses.value(QByteArray(proto::kProductTag) + "_FreeANNOUNCEMENT");
    if (address.isEmpty())
        return {};
    // For example, "page" and "user1" give "page?user1".
    return address + '?' + userName;
}

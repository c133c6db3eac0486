/*
 * Plays a shown message. play asks the address callback for the speech and sound addresses, uses
 * the first one longer than ten bytes to build a URL for the media player, and otherwise falls
 * back to the desktop's text-to-speech. The player and audio output are made on first use and
 * reused. The speech engine is probed once and kept only if it offers a Chinese locale; stop halts
 * whichever of these exists.
 */
#include "mainframe/PopupVoice.h"

#include "foundation/CodePage.h"
#include "foundation/PercentEncode.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTextToSpeech>

namespace {

// Only http or https with a non-empty host passes; anything else makes the callers return an empty
// URL.
bool webAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

PopupVoice::PopupVoice(std::function<QByteArray(const QByteArray&)> address, bool chinaMode, QObject* parent)
    : QObject(parent), m_address(std::move(address)), m_china(chinaMode)
{
}

PopupVoice::~PopupVoice() = default;

QUrl PopupVoice::speechUrl(const QByteArray& address, const QByteArray& text)
{
    // An address of ten bytes or fewer counts as none.
    if (address.size() <= 10)
        return {};
    // The encoded text is appended directly to the address; when percentEncode gives nothing, the
    // bare address is used.
    const QUrl url(QString::fromLatin1(address + percentEncode(text).value_or(QByteArray())));
    return webAddress(url) ? url : QUrl();
}

QUrl PopupVoice::soundUrl(const QByteArray& address, const QString& text, bool chinaMode)
{
    if (address.size() <= 10)
        return {};
    const char* type = nullptr;
    // Order decides: a text holding both the buy and the sell word counts as Buy. Only the bottom
    // word is the same in both modes.
    if (text.contains(chinaMode ? QStringLiteral("买进") : QStringLiteral("買進")))
        type = "Buy";
    else if (text.contains(chinaMode ? QStringLiteral("卖出") : QStringLiteral("賣出")))
        type = "Sell";
    else if (text.contains(chinaMode ? QStringLiteral("头部") : QStringLiteral("頭部")))
        type = "Head";
    else if (text.contains(QStringLiteral("底部")))
        type = "Fundus";
    if (!type)
        return {};
    // Example: a text starting "600519" gives the code "600.519.", sent as code=600.519.&type=...;
    // a text of two characters gets its dot at its end, e.g. "ab" gives "ab..".
    QString code = text.left(6);
    code.insert(qMin<qsizetype>(3, code.size()), QLatin1Char('.'));
    code += QLatin1Char('.');
    const QUrl url(QString::fromLatin1(address) + QStringLiteral("code=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(code)) + QStringLiteral("&type=") + QLatin1String(type));
    return webAddress(url) ? url : QUrl();
}

bool PopupVoice::play(const QString& text)
{
    const QByteArray speech = m_address ? m_address(QByteArrayLiteral("TTSSOUNDDATA")) : QByteArray();
    const QByteArray sound = m_address ? m_address(QByteArrayLiteral("SOUNDDATA")) : QByteArray();
    // The speech address wins whenever it is long enough, even if its URL turns out invalid;
    // playUrl then returns false and the sound address is not tried.
    if (speech.size() > 10)
        return playUrl(speechUrl(speech, CodePage::fromInput(text)));
    if (sound.size() > 10)
        return playUrl(soundUrl(sound, text, m_china));
    return speakLocally(text);
}

bool PopupVoice::playUrl(const QUrl& url)
{
    // With an empty URL or no audio output device, the result is false and no player is made.
    if (url.isEmpty() || QMediaDevices::audioOutputs().isEmpty())
        return false;
    if (!m_player) {
        m_player = new QMediaPlayer(this);
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
    }
    m_player->setSource(url);
    m_player->play();
    return true;
}

bool PopupVoice::speakLocally(const QString& text)
{
    if (!m_speechChecked) {
        m_speechChecked = true;
        // Only a Chinese voice reads these texts.
        if (!QTextToSpeech::availableEngines().isEmpty()) {
            m_speech = new QTextToSpeech(this);
            for (const QLocale& l : m_speech->availableLocales())
                if (l.language() == QLocale::Chinese) {
                    m_speech->setLocale(l);
                    m_speechUsable = true;
                    break;
                }
        }
    }
    if (!m_speechUsable || !m_speech)
        return false;
    m_speech->say(text);
    return true;
}

void PopupVoice::stop()
{
    if (m_player)
        m_player->stop();
    if (m_speech && m_speechUsable)
        m_speech->stop();
}

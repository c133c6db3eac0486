#pragma once

// The voice of the pop-up window: the server's speech address ("TTSSOUNDDATA") or
// sound address ("SOUNDDATA") played with Qt Multimedia (http and https only), else
// the desktop's text-to-speech when it has a Chinese voice. Without a sound device
// or a voice nothing plays and nothing is said about it.

#include "mainframe/PopupMessages.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QTextToSpeech;

class PopupVoice : public QObject, public MessageVoice {
    Q_OBJECT
public:
    // `address(name)`: a server settings address ("TTSSOUNDDATA", "SOUNDDATA").
    explicit PopupVoice(std::function<QByteArray(const QByteArray&)> address, bool chinaMode, QObject* parent = nullptr);
    ~PopupVoice() override;

    bool play(const QString& text) override;
    void stop() override;

    // The address a message plays: the speech address with the percent-encoded text,
    // else the sound address with "code=" and the signal type; empty when neither
    // applies or the address is not http/https.
    static QUrl speechUrl(const QByteArray& address, const QByteArray& text);
    static QUrl soundUrl(const QByteArray& address, const QString& text, bool chinaMode);

private:
    bool playUrl(const QUrl& url);
    bool speakLocally(const QString& text);

    std::function<QByteArray(const QByteArray&)> m_address;
    bool m_china;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QTextToSpeech* m_speech = nullptr;
    bool m_speechChecked = false;
    bool m_speechUsable = false;
};

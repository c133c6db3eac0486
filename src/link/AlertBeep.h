#pragma once

// The alert beep: a process-wide pending flag that charts, lists and server alerts
// set, the user's mute setting, the sound behind a small interface, and the input
// filter that clears the pending flag on a key or mouse-button press.

#include <QObject>

enum class BeepKind {
    Asterisk,  // system information sound
    Hand,      // system error sound
    Default,   // plain beep
};

// Sound kind for an operating-system version major.minor: below 6.0 the asterisk
// sound, exactly 6.2 the hand sound, otherwise the plain beep.
BeepKind beepKindForVersion(int major, int minor);

class AlertSound {
public:
    virtual ~AlertSound() = default;
    virtual void beep(BeepKind kind) = 0;
};

class AlertBeep {
public:
    static AlertBeep& instance();

    bool pending() const { return m_pending; }
    void setPending(bool on) { m_pending = on; }
    bool muted() const { return m_muted; }
    void setMuted(bool on) { m_muted = on; }

private:
    bool m_pending = false;
    bool m_muted = false;
};

// Install on the application (qApp->installEventFilter): a key press or a left,
// right or middle mouse-button press anywhere clears the pending beep. Events pass on.
class BeepInputFilter : public QObject {
    Q_OBJECT
public:
    explicit BeepInputFilter(AlertBeep* beep = &AlertBeep::instance(), QObject* parent = nullptr)
        : QObject(parent), m_beep(beep) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AlertBeep* m_beep;
};

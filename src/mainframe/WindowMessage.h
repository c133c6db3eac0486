#pragma once

// Numbered window messages between the main frame and the function windows, carried
// as Qt events: a posted message is a posted event (queued, handled after the current
// one), a sent message a sent event (handled before the call returns).

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

namespace msg {
// Handled by the main frame.
inline constexpr int Connect = 1124;
inline constexpr int ParseData = 1125;
inline constexpr int Layout = 1126;
inline constexpr int StartupSequence = 1127;
inline constexpr int ForgetExtraWindow = 1128;
inline constexpr int NewVersion = 1129;
inline constexpr int PopupStart = 1130;
inline constexpr int FocusLastWindow = 1131;
inline constexpr int TrendStepReset = 1132;
inline constexpr int PopupText = 1133;
inline constexpr int BackgroundColour = 1134;
inline constexpr int OpenFunctionWindows = 1135;
inline constexpr int CreateSecondaryWindows = 1136;
inline constexpr int PostToForemostW = 1137;
inline constexpr int PostToForemostL = 1138;
inline constexpr int RestoreAllWindows = 1139;
inline constexpr int MaximizeAllWindows = 1140;
inline constexpr int PostRefreshToForemost = 1525;
inline constexpr int SendConditionSlot = 1529;
inline constexpr int SendUserBlock = 1530;
// Handled by the function windows.
inline constexpr int Refresh = 1025;
inline constexpr int DirectoryReady = 1039;
inline constexpr int ScrollMessageClicked = 1044;
}  // namespace msg

class WindowMessageEvent : public QEvent {
public:
    static QEvent::Type eventType()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    WindowMessageEvent(int message, qintptr wParam = 0, qintptr lParam = 0, QVariant data = {})
        : QEvent(eventType()), m_message(message), m_wParam(wParam), m_lParam(lParam), m_data(std::move(data))
    {
    }

    int message() const { return m_message; }
    qintptr wParam() const { return m_wParam; }
    qintptr lParam() const { return m_lParam; }
    // What a pointer parameter pointed at (a text, a buffer), carried by value.
    const QVariant& data() const { return m_data; }

private:
    int m_message;
    qintptr m_wParam;
    qintptr m_lParam;
    QVariant m_data;
};

inline void postWindowMessage(QObject* target, int message, qintptr wParam = 0, qintptr lParam = 0, QVariant data = {})
{
    if (target)
        QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam, std::move(data)));
}

inline bool sendWindowMessage(QObject* target, int message, qintptr wParam = 0, qintptr lParam = 0, QVariant data = {})
{
    if (!target)
        return false;
    WindowMessageEvent e(message, wParam, lParam, std::move(data));
    return QCoreApplication::sendEvent(target, &e);
}

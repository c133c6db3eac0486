#pragma once

// The keys that open the stock picker in the dialogs that choose stocks: digits (also
// on the number pad), the letters A..Z, Space, and the pad's "*" and "/". Space opens
// it searching at once with an empty text; every other key becomes the first typed
// character. Keys held with Ctrl, Alt or Meta are left to shortcuts.

#include <QKeyEvent>
#include <QString>

#include <optional>

namespace userstocks {

struct PickerKey {
    QString firstChar;
    bool searchOnShow = false;
};

inline std::optional<PickerKey> pickerKey(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    const int k = event.key();
    if (k == Qt::Key_Space)
        return PickerKey{QString(), true};
    const bool digit = k >= Qt::Key_0 && k <= Qt::Key_9;
    const bool letter = k >= Qt::Key_A && k <= Qt::Key_Z;
    const bool padSign = (event.modifiers() & Qt::KeypadModifier) && (k == Qt::Key_Asterisk || k == Qt::Key_Slash);
    if (!digit && !letter && !padSign)
        return std::nullopt;
    return PickerKey{event.text().isEmpty() ? QString(QChar(k)) : event.text().left(1), false};
}

}  // namespace userstocks

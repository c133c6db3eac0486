#pragma once

// The message boxes of the user-stock dialogs: plain text, deleted when closed, not
// waiting in a nested event loop. A question runs `yes` only after Yes (No is the
// default button).

#include "foundation/CodePage.h"

#include <QMessageBox>

#include <functional>

namespace userstocks {

inline QString tx(const char* big5, const char* gb)
{
    return CodePage::displayText(big5, gb);
}

inline QMessageBox* showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
                            const char* name, QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    auto* box = new QMessageBox(icon, caption, text, buttons, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

inline void askYesNo(QWidget* parent, const QString& caption, const QString& text, const char* name,
                     std::function<void()> yes, std::function<void()> no = {})
{
    QMessageBox* box = showBox(parent, QMessageBox::Question, caption, text, name, QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    QObject::connect(box, &QMessageBox::finished, box, [box, yes = std::move(yes), no = std::move(no)] {
        if (box->clickedButton() == box->button(QMessageBox::Yes)) {
            if (yes)
                yes();
        } else if (no) {
            no();
        }
    });
}

}  // namespace userstocks

#pragma once

// The frame's message boxes: plain text, a child of the frame found by its object
// name, deleted when closed. Callers show them with open() or show(), so no box runs
// an event loop of its own.

#include <QMessageBox>

inline QMessageBox* frameMessageBox(QWidget* frame, QMessageBox::Icon icon, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons, const char* name)
{
    auto* box = new QMessageBox(icon, caption, text, buttons, frame);
    box->setObjectName(QString::fromLatin1(name));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

#pragma once

// Formatting helpers of the chart read-outs: the mode's form of a program text and
// printf-style patterns whose decimals are filled in first.

#include "charts/DailyReadout.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace readout {

// The form of a program text for the mode: GB in China mode, Big5 otherwise.
inline const char* form(const ReadoutMode& mode, const char* big5Form, const char* gbForm)
{
    return mode.chinaMode ? gbForm : big5Form;
}

// A pattern such as "決策%%.%df(%%+.%df%%%%)" made into a format with the decimals.
inline QByteArray pattern(const char* p, int a, int b = 2)
{
    // Integers only: the C library formats them the same in every locale.
    char buf[160];
    std::snprintf(buf, sizeof buf, p, a, b);
    return QByteArray(buf);
}

template <class... Args>
QString fmt(const QByteArray& format, Args... args)
{
    return QString::asprintf(format.constData(), args...);
}

}  // namespace readout

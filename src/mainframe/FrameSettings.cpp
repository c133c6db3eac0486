/*
 * Reads and writes the frame's values in the application key and turns them into start-up
 * decisions: window size and state, active windows, server rotation, trend panel, version and
 * agreement flag. Reads open the key with the LocalMachine root and a flag and fall back to null
 * or default values when it cannot be opened; writes open it with the constructor's defaults.
 * FrameLayout::load runs at start-up and store at exit.
 */
#include "mainframe/FrameSettings.h"

#include "market/DataFiles.h"

#include "foundation/Register.h"

#include <algorithm>

QByteArray readAppValue(const QString& name)
{
    C_REGISTER reg(QString::fromLatin1(kAppKey), C_REGISTER::Root::LocalMachine, true);
    return reg.isOpened() ? reg.readStringBytes(name) : QByteArray();
}

bool writeAppValue(const QString& name, const QByteArray& text)
{
    C_REGISTER reg(QString::fromLatin1(kAppKey));
    return reg.writeString(name, text);
}

FrameLayout FrameLayout::load()
{
    FrameLayout l;
    C_REGISTER reg(QString::fromLatin1(kAppKey), C_REGISTER::Root::LocalMachine, true);
    if (!reg.isOpened())
        return l;
    // A negative setting leaves a negative remainder (-5 % 4 is -1), which the next test brings to
    // 0, so the count lies in 0..3.
    l.serverCount = settingNumber(reg.readStringBytes(QStringLiteral("ServerCount"))) % 4;
    if (l.serverCount < 0)
        l.serverCount = 0;
    l.trendPanelClosed = settingNumber(reg.readStringBytes(QStringLiteral("WeightIndexClose")), 1) != 0;
    const int w = settingNumber(reg.readStringBytes(QStringLiteral("Width")));
    const int h = settingNumber(reg.readStringBytes(QStringLiteral("Height")));
    // Strictly above the minimum: a stored width of 600 leaves width 0, the designed size.
    if (w > kFrameMinWidth && w <= kMaxStoredDimension)
        l.width = w;
    if (h > kFrameMinHeight && h <= kMaxStoredDimension)
        l.height = h;
    l.maximized = reg.readStringBytes(QStringLiteral("WindowState")) == "wsMaximized";
    // A missing value falls back to 1, and the result is held in 1..kMaxFunctionWindows.
    l.activeWindows = std::clamp(settingNumber(reg.readStringBytes(QStringLiteral("ActiveWindows")), 1), 1,
                                 kMaxFunctionWindows);
    return l;
}

void FrameLayout::store(const QSize& normalSize, bool maximized, int activeWindows)
{
    C_REGISTER reg(QString::fromLatin1(kAppKey));
    reg.writeString(QStringLiteral("WindowState"), maximized ? "wsMaximized" : "wsNormal");
    // A maximised frame keeps the last normal size that was stored, so restoring it reopens at
    // that size.
    if (!maximized) {
        reg.writeString(QStringLiteral("Width"), QByteArray::number(normalSize.width()));
        reg.writeString(QStringLiteral("Height"), QByteArray::number(normalSize.height()));
    }
    if (activeWindows >= 0)
        reg.writeString(QStringLiteral("ActiveWindows"), QByteArray::number(activeWindows));
}

QString ensureVersionAndWorkDir(bool chinaMode, const QByteArray& version)
{
    {
        C_REGISTER reg(QString::fromLatin1(kAppKey));
        // Written only when absent, so an existing Version is kept.
        if (reg.readStringBytes(QStringLiteral("Version")).isNull())
            reg.writeString(QStringLiteral("Version"), version);
    }
    // No default is written: an unset work directory follows the machine-wide value
    // (or the default) for as long as the user has chosen none.
    return DataFiles::configuredWorkDir(chinaMode);
}

bool agreementAccepted()
{
    return settingNumber(readAppValue(QStringLiteral("AgreementAccepted"))) > 0;
}

void storeAgreementAccepted()
{
    writeAppValue(QStringLiteral("AgreementAccepted"), "1");
}

int lowestFreeTag(const QList<int>& used, int limit)
{
    // Example: used {0, 1, 3} gives 2; with every tag 0..4 used the result is -1.
    for (int tag = 0; tag < limit; ++tag)
        if (!used.contains(tag))
            return tag;
    return -1;
}

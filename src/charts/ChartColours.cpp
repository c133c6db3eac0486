/*
 * Reads and writes the ten stored chart colours in the registry through one table that pairs value
 * names with struct members. It also keeps one process-wide ChartColours, loaded on first use.
 * load opens the Setup key under the local-machine root and keeps the default for any value that
 * is absent or rejected by fromText. save writes every value and reports whether all writes
 * succeeded.
 */
#include "charts/ChartColours.h"

#include "foundation/Register.h"

#include <utility>

namespace {

using Member = QColor ChartColours::*;
constexpr std::pair<const char*, Member> kValues[] = {
    {"K_BackColor", &ChartColours::back},
    {"K_UpColor", &ChartColours::up},
    {"K_DownColor", &ChartColours::down},
    {"K_CenterColor", &ChartColours::centre},
    {"BuyArrowColor", &ChartColours::buyArrow},
    {"SellArrowColor", &ChartColours::sellArrow},
    {"DecisionColor", &ChartColours::decision},
    {"TrendUpColor", &ChartColours::trendUp},
    {"TrendDownColor", &ChartColours::trendDown},
    {"TextBackColor", &ChartColours::textBack},
};

}  // namespace

QString ChartColours::defaultKeyPath()
{
    return QString::fromLatin1(kAppKey) + QStringLiteral("\\Setup");
}

namespace {
ChartColours& currentColours()
{
    // As a function-local static, it is loaded only on the first call; setCurrent replaces it in
    // place.
    static ChartColours colours = ChartColours::load();
    return colours;
}
}  // namespace

const ChartColours& ChartColours::current()
{
    return currentColours();
}

void ChartColours::setCurrent(const ChartColours& colours)
{
    currentColours() = colours;
}

ChartColours ChartColours::load()
{
    return load(defaultKeyPath());
}

ChartColours ChartColours::load(const QString& setupKeyPath)
{
    ChartColours c;
    C_REGISTER reg(setupKeyPath, C_REGISTER::Root::LocalMachine, true);
    if (!reg.isOpened())
        return c;
    for (const auto& [name, member] : kValues) {
        QColor colour;
        if (fromText(reg.readStringBytes(QString::fromLatin1(name)), &colour))
            c.*member = colour;
    }
    return c;
}

bool ChartColours::save(const QString& setupKeyPath) const
{
    C_REGISTER reg(setupKeyPath);
    if (!reg.isOpened())
        return false;
    bool ok = true;
    for (const auto& [name, member] : kValues)
        ok = reg.writeString(QString::fromLatin1(name), QByteArray::number(toNumber(this->*member))) && ok;
    return ok;
}

unsigned ChartColours::toNumber(const QColor& c)
{
    // For example, red 255, green 128 and blue 0 give 0 + 32768 + 255 = 33023.
    return unsigned(c.blue()) * 65536u + unsigned(c.green()) * 256u + unsigned(c.red());
}

bool ChartColours::fromText(const QByteArray& text, QColor* out)
{
    const QByteArray t = text.trimmed();
    // The length bound and the digit check refuse signs, inner spaces and overlong texts before
    // conversion.
    if (t.isEmpty() || t.size() > 10)
        return false;
    for (char ch : t)
        if (ch < '0' || ch > '9')
            return false;
    bool ok = false;
    const qulonglong n = t.toULongLong(&ok);
    if (!ok || n > 0xFFFFFFull)
        return false;
    *out = QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
    return true;
}

#include "trades/DecisionSetup.h"

#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "market/MarketStore.h"

#include <cstring>

namespace trades {

DECITION_SETUP defaultSetup()
{
    DECITION_SETUP s;
    std::memset(&s, 0, sizeof s);
    s.module = 20;
    s.sampling = 0;
    s.swingRatio = 0.1;
    s.lossRatio = 0.1;
    s.profitRatio = 0.1;
    return s;
}

QString setupKeyPath(int windowNumber)
{
    return QString::fromLatin1(kAppKey) + QStringLiteral("\\W%1\\DecisionSetup").arg(windowNumber);
}

QString setupValueName(const STOCK_NAME& stock)
{
    return QString::number(stock.kind) + QLatin1Char(',') + QString::fromLatin1(fixedFieldView(stock.code));
}

DECITION_SETUP loadSetup(int windowNumber, const STOCK_NAME& stock)
{
    DECITION_SETUP s = defaultSetup();
    C_REGISTER reg(setupKeyPath(windowNumber), C_REGISTER::Root::LocalMachine, true);
    if (!reg.isOpened())
        return s;
    const QByteArray raw = reg.readBytes(setupValueName(stock));
    if (raw.size() == qsizetype(sizeof s))
        std::memcpy(&s, raw.constData(), sizeof s);
    return s;
}

bool saveSetup(int windowNumber, const STOCK_NAME& stock, const DECITION_SETUP& setup)
{
    C_REGISTER reg(setupKeyPath(windowNumber));
    return reg.isOpened() && reg.writeBytes(setupValueName(stock), &setup, int(sizeof setup));
}

QByteArray setupText(const char (&field)[16])
{
    return fixedField(field);
}

void setSetupText(char (&field)[16], const QByteArray& text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.constData(), std::size_t(std::min<qsizetype>(text.size(), qsizetype(sizeof field) - 1)));
}

}  // namespace trades

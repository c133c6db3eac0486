/*
 * Builds, loads, clamps and saves the raw decision set-up record, and copies its fixed-size text
 * fields in and out. loadSetup starts from the defaults and reads the 72-byte value named after
 * the stock, under the window's key in the local-machine root. Whatever it reads then passes
 * through clampSetup. saveSetup writes the record byte for byte, without clamping.
 */
#include "trades/DecisionSetup.h"

#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "market/MarketStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trades {

DECITION_SETUP defaultSetup()
{
    DECITION_SETUP s;
    // Zeroing every byte leaves both text fields empty and all flags off before the non-zero
    // defaults are set.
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
    // A value of any other size is ignored, and the defaults are returned.
    if (raw.size() == qsizetype(sizeof s))
        std::memcpy(&s, raw.constData(), sizeof s);
    // Clamping also repairs a stored record whose numbers or texts fall outside what the dialog
    // allows.
    return clampSetup(s);
}

DECITION_SETUP clampSetup(const DECITION_SETUP& setup)
{
    const DECITION_SETUP d = defaultSetup();
    DECITION_SETUP s = setup;
    // Copies first: the record is packed, and clamp takes references.
    const std::int32_t module = s.module, sampling = s.sampling;
    s.module = std::clamp<std::int32_t>(module, kMinModule, kMaxModule);
    s.sampling = std::clamp<std::int32_t>(sampling, 0, kMaxSampling);
    auto ratio = [](double v, double low, double high, double fallback) {
        return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
    };
    s.swingRatio = ratio(s.swingRatio, 0.1, 0.9, d.swingRatio);
    s.lossRatio = ratio(s.lossRatio, 0.0, 1.0, d.lossRatio);
    s.profitRatio = ratio(s.profitRatio, 0.0, 1.0, d.profitRatio);
    // Forcing the last byte to NUL keeps any later text read within the 16-byte field.
    s.maxLoss[sizeof s.maxLoss - 1] = 0;
    s.maxProfit[sizeof s.maxProfit - 1] = 0;
    return s;
}

bool saveSetup(int windowNumber, const STOCK_NAME& stock, const DECITION_SETUP& setup)
{
    C_REGISTER reg(setupKeyPath(windowNumber));
    // Returns false when the key cannot be opened or the write fails.
    return reg.isOpened() && reg.writeBytes(setupValueName(stock), &setup, int(sizeof setup));
}

QByteArray setupText(const char (&field)[16])
{
    return fixedField(field);
}

void setSetupText(char (&field)[16], const QByteArray& text)
{
    std::memset(field, 0, sizeof field);
    // The field is zeroed first, and at most 15 bytes are copied, so the last byte always stays
    // NUL. A 20-byte text keeps its first 15 bytes.
    std::memcpy(field, text.constData(), std::size_t(std::min<qsizetype>(text.size(), qsizetype(sizeof field) - 1)));
}

}  // namespace trades

// Feeds arbitrary type-111 payloads to the transaction list: the first byte picks the
// state (bit 0: start with a full day of 50 trades; bit 1: run the engine with stops and
// swing afterwards; bit 2: read the list back through its file form); the rest is the
// payload as the server sends it (sub-kind byte first).
#include "trades/Ap_transaction.h"

#include "foundation/Protocol.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t op = data[0];
    STOCK_NAME s{};
    std::strcpy(s.key, "600000");
    std::strcpy(s.code, "600000");
    s.kind = 1;
    s.decimals = 2;
    C_TRANSACTION_LIST list(true);
    list.setStock(s);
    if (op & 1) {
        QByteArray day = "\x01" "1,600000,2,1000,0,50,1796981400,0,54000;";
        for (int i = 0; i < 50; ++i)
            day += "T1,P" + QByteArray::number(i % 3 - 1) + ",B-1,A1,V3;";
        list.intake(day);
    }
    list.intake(QByteArrayView(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), int(op >> 4));
    list.olderRequests(int(op) * 7);
    if (op & 2) {
        DECITION_SETUP setup = trades::defaultSetup();
        setup.swingOn = 1;
        setup.stopLossOn = setup.stopProfitOn = setup.reverseAfterLoss = 1;
        trades::setSetupText(setup.maxLoss, "0.02");
        trades::setSetupText(setup.maxProfit, "0.03");
        list.Run(setup);
        (void)list.tape();
    }
    if (op & 4) {
        C_TRANSACTION_LIST again(true);
        again.setStock(s);
        again.intake(list.encodeFullList());
    }
    return 0;
}

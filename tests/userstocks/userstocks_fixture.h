#pragma once

// What the user-stock dialog tests start from: the widget application, the settings in a
// folder of the test's own, China mode, and a directory of Shanghai shares (the keys
// given, each named "AB").

#include "foundation/CodePage.h"
#include "foundation/FixedField.h"
#include "foundation/Register.h"
#include "market/MarketStore.h"

#include "widget_application.h"

#include <QByteArray>
#include <QLocale>
#include <QTemporaryDir>

#include <initializer_list>
#include <vector>

// The entries loaded; none when the directory was refused.
inline std::vector<STOCK_NAME> startWithShares(MarketStore& store, const QTemporaryDir& dir,
                                               std::initializer_list<const char*> keys)
{
    ensureWidgetApplication("userstocks_test");
    C_REGISTER::setStoreDir(dir.path());
    CodePage::init({}, QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
    store.setChinaMode(true);
    std::vector<STOCK_NAME> entries;
    QByteArray records;
    for (const char* key : keys) {
        STOCK_NAME s{};
        market::copyField(s.key, QByteArray(key));
        market::copyField(s.code, QByteArray(key + 1));
        market::copyField(s.name, QByteArray("AB"));
        s.kind = 1;
        s.subKind = 1;
        records.append(reinterpret_cast<const char*>(&s), sizeof s);
        entries.push_back(s);
    }
    if (!store.loadDirectoryRaw(records))
        entries.clear();
    return entries;
}

#pragma once

// What the server sends for condition screening, kept for the whole run: the user
// block with the ten condition slots (type 28), the reference conditions (type 252),
// and the arrival of a screening result (type 27, whose rows the result list window
// has taken by then).

#include "screening/SerchCondition.h"

#include "link/ServerParser.h"
#include "market/UserBlock.h"

#include <QList>
#include <QObject>

namespace screening {

class ScreeningState : public QObject, public PayloadSink {
    Q_OBJECT
public:
    using QObject::QObject;

    void onPayload(int type, QByteArrayView payload) override;

    UserBlock& userBlock() { return m_block; }
    const QList<SERCH_CONDITION_CONTENT>& references() const { return m_references; }

signals:
    // A user block of full size replaced the slots.
    void userBlockReceived();
    void referencesChanged();
    // A screening result arrived (type 27).
    void resultReceived();

private:
    UserBlock m_block;
    QList<SERCH_CONDITION_CONTENT> m_references;
};

}  // namespace screening

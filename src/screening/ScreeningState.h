#pragma once

// What the server sends for condition screening: the user block with the ten
// condition slots (type 28, into the block the main frame keeps for the whole run),
// the reference conditions (type 252), and the arrival of a screening result (type 27,
// whose rows the result list window has taken by then).

#include "screening/SerchCondition.h"

#include "link/ServerParser.h"
#include "market/UserBlock.h"

#include <QList>
#include <QObject>

namespace screening {

class ScreeningState : public QObject, public PayloadSink {
    Q_OBJECT
public:
    explicit ScreeningState(UserBlock& block, QObject* parent = nullptr)
        : QObject(parent), m_block(block)
    {
    }

    void onPayload(int type, QByteArrayView payload) override;

    UserBlock& userBlock() { return m_block; }
    const QList<SERCH_CONDITION_CONTENT>& references() const { return m_references; }

signals:
    // A user block of full size replaced the block.
    void userBlockReceived();
    void referencesChanged();
    // A screening result arrived (type 27).
    void resultReceived();

private:
    UserBlock& m_block;
    QList<SERCH_CONDITION_CONTENT> m_references;
};

}  // namespace screening

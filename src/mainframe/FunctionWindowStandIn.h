#pragma once

// Stand-in for the function window until the real one exists: a plain window that
// knows its tag and records the window messages it receives, so that the frame's tag
// rules, placement and notifications can be seen and tested.

#include <QList>
#include <QWidget>

class FunctionWindowStandIn : public QWidget {
    Q_OBJECT
public:
    explicit FunctionWindowStandIn(int tag, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    // Window messages received so far, in order.
    const QList<int>& receivedMessages() const { return m_received; }

signals:
    void closing(int tag);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int m_tag;
    QList<int> m_received;
};

#pragma once

// A step that a burst of requests runs once. The first request posts the step to the
// owner's thread, behind the events already waiting (as a posted message would); later
// requests before it runs join it. A market message that changes a picture asks for its
// redraw this way, so a pass over many messages draws each picture once, not once per
// message. The step never runs after its owner or this object is gone.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

class CoalescedStep {
public:
    CoalescedStep(QObject* owner, std::function<void()> step) : m_owner(owner), m_step(std::move(step)) {}
    CoalescedStep(const CoalescedStep&) = delete;
    CoalescedStep& operator=(const CoalescedStep&) = delete;

    void request()
    {
        if (m_pending || !m_owner)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            m_owner,
            [alive = std::weak_ptr<CoalescedStep*>(m_self)] {
                if (const auto self = alive.lock())
                    (*self)->flush();
            },
            Qt::QueuedConnection);
    }
    bool pending() const { return m_pending; }
    // Runs a pending step now (before a change that needs the picture current).
    void flush()
    {
        if (!m_pending)
            return;
        m_pending = false;
        m_step();
    }
    // Forgets a pending step (the picture is drawn anew another way).
    void cancel() { m_pending = false; }

private:
    QPointer<QObject> m_owner;
    std::function<void()> m_step;
    std::shared_ptr<CoalescedStep*> m_self = std::make_shared<CoalescedStep*>(this);
    bool m_pending = false;
};

#pragma once
// Hands the events of one object to a function, for windows that watch a
// few events of their children without subclassing them.

#include <QObject>
#include <functional>

namespace kav {

class EventWatcher : public QObject {
public:
    // Owned by `watched`; `handle` returning true eats the event.
    EventWatcher(QObject* watched, std::function<bool(QEvent*)> handle)
        : QObject(watched), m_handle(std::move(handle))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return watched == parent() && m_handle(event);
    }

private:
    std::function<bool(QEvent*)> m_handle;
};

}  // namespace kav

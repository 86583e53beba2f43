#include "core/ui_qt/run_progress.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kav {

namespace {

int64_t SteadyMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

void PumpWindowEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

RunProgress::RunProgress(Show show, Clock clock, Pump pump)
    : m_show(std::move(show)),
      m_clock(clock ? std::move(clock) : Clock(&SteadyMs)),
      m_pump(pump ? std::move(pump) : Pump(&PumpWindowEvents))
{
}

bool RunProgress::Due()
{
    const int64_t now = m_clock();
    if (m_started && now - m_last < kIntervalMs) {
        return false;
    }
    m_started = true;
    m_last = now;
    return true;
}

void RunProgress::ShowPending()
{
    if (m_pending && m_show) {
        m_show(m_pendingIsCount ? QString::number(m_count) + m_suffix : m_text);
    }
    m_pending = false;
    m_pump();
}

void RunProgress::Update(const QString& text)
{
    m_pending = true;
    m_pendingIsCount = false;
    m_text = text;
    if (Due()) {
        ShowPending();
    }
}

void RunProgress::UpdateCount(int count, const QString& suffix)
{
    m_pending = true;
    m_pendingIsCount = true;
    m_count = count;
    m_suffix = suffix;
    if (Due()) {
        ShowPending();
    }
}

void RunProgress::PumpEvents()
{
    if (Due()) {
        ShowPending();
    }
}

void RunProgress::Flush()
{
    ShowPending();
}

}  // namespace kav

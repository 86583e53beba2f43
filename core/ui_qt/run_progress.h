#pragma once
// What a long run in a window (an import, an export, a bulk deletion, the
// remote update list, the status check) shows while it keeps the thread:
// its count or text, and the event loop let run so the window repaints.
// Both happen at most once an interval, so a run of 100,000 lines spends its
// time on the lines rather than on repainting; the newest text, held back
// inside an interval, is shown when the run ends (Flush).

#include <QString>

#include <cstdint>
#include <functional>

namespace kav {

class RunProgress {
public:
    static constexpr int64_t kIntervalMs = 50;
    using Show = std::function<void(const QString& text)>;
    // Milliseconds of a steady clock; the default is the process's own.
    using Clock = std::function<int64_t()>;
    // Lets the event loop run (pending events, user input left out).
    using Pump = std::function<void()>;

    explicit RunProgress(Show show, Clock clock = {}, Pump pump = {});
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // The text, shown with the events handled when the interval has passed
    // since the last time (the first text at once); otherwise it waits.
    void Update(const QString& text);
    // The count followed by the suffix ("件取得中..."): the text is built
    // only when it is shown.
    void UpdateCount(int count, const QString& suffix);
    // The events handled, without a text, at most once an interval.
    void PumpEvents();
    // Shows the text that waits, if any, and handles the events.
    void Flush();

private:
    bool Due();
    void ShowPending();

    Show m_show;
    Clock m_clock;
    Pump m_pump;
    bool m_started = false;
    int64_t m_last = 0;
    bool m_pending = false;
    bool m_pendingIsCount = false;
    int m_count = 0;
    QString m_suffix;
    QString m_text;
};

}  // namespace kav

#pragma once
// The window's side of a long run over lines (import, merge, the exports):
// the window disabled behind the wait form, the count in a status panel and
// the events handled at most once an interval, input thrown away while it
// runs. The benchmarks time the runs through it as the window makes them.

#include "bulk/import_run.h"
#include "core/ui_qt/run_progress.h"

#include <QString>

class QLabel;
class QWidget;

namespace kav {

class WindowRun : public ImportProgress {
public:
    WindowRun(QWidget* window, QLabel* panel, QString waitText, QString countSuffix);
    void Begin() override;
    void Line(int count) override;
    void Finish() override;
    void End() override;

private:
    QWidget* m_window;
    QLabel* m_panel;
    QString m_waitText;
    QString m_countSuffix;
    RunProgress m_progress;
};

}  // namespace kav

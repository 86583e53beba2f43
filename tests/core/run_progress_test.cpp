// The count of a long run shown at most once an interval, the newest text
// shown at the end, and the event loop let run with each showing.
#include "core/ui_qt/run_progress.h"

#include <gtest/gtest.h>
#include <QStringList>

#include <vector>

namespace kav {
namespace {

struct Recorder {
    int64_t now = 0;
    QStringList shown;
    int pumps = 0;
    RunProgress Make()
    {
        return RunProgress([this](const QString& text) { shown << text; }, [this] { return now; },
                           [this] { ++pumps; });
    }
};

TEST(RunProgress, ACountIsShownAtMostOnceAnIntervalAndTheLastOneAtTheEnd)
{
    struct Case {
        const char* what;
        std::vector<int64_t> times;  // of counts 1, 2, ...
        QStringList shownBeforeFlush;
        QStringList shownAfterFlush;
    };
    const Case cases[] = {
        {"one line", {0}, {"1件"}, {"1件"}},
        {"lines inside one interval", {0, 10, 49}, {"1件"}, {"1件", "3件"}},
        {"a line as the interval ends", {0, 10, 50, 60}, {"1件", "3件"}, {"1件", "3件", "4件"}},
        {"slow lines, each shown", {0, 100, 200}, {"1件", "2件", "3件"}, {"1件", "2件", "3件"}},
        {"a clock that starts late", {1000, 1020, 1049, 1050}, {"1件", "4件"}, {"1件", "4件"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        RunProgress progress = recorder.Make();
        int count = 0;
        for (const int64_t time : c.times) {
            recorder.now = time;
            progress.UpdateCount(++count, QStringLiteral("件"));
        }
        EXPECT_EQ(recorder.shown, c.shownBeforeFlush);
        EXPECT_EQ(recorder.pumps, c.shownBeforeFlush.size()) << "the events are handled with each showing";
        progress.Flush();
        EXPECT_EQ(recorder.shown, c.shownAfterFlush);
    }
}

TEST(RunProgress, ATextSetLastWinsOverACountThatWaits)
{
    Recorder recorder;
    RunProgress progress = recorder.Make();
    progress.Update(QStringLiteral("1件 チェックしました。"));
    recorder.now = 10;
    progress.UpdateCount(2, QStringLiteral("件 チェックしました。"));
    progress.Update(QStringLiteral("チェックが失敗しました。"));
    // Pumping alone inside the interval neither shows nor handles events.
    progress.PumpEvents();
    EXPECT_EQ(recorder.shown, QStringList({"1件 チェックしました。"}));
    EXPECT_EQ(recorder.pumps, 1);
    progress.Flush();
    EXPECT_EQ(recorder.shown, QStringList({"1件 チェックしました。", "チェックが失敗しました。"}));
    // Pumping once the interval has passed handles the events, with nothing new to show.
    recorder.now = 100;
    progress.PumpEvents();
    EXPECT_EQ(recorder.shown.size(), 2);
    EXPECT_EQ(recorder.pumps, 3);
}

}  // namespace
}  // namespace kav

#include "core/ui/dialog_placement.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

const QRect kWork(0, 0, 1920, 1040);
const QRect kMonitor(0, 0, 1920, 1080);
const QRect kSecondMonitor(1920, 0, 1280, 1024);

struct PlaceCase {
    const char* name;
    QRect owner;
    QSize size;
    std::optional<QRect> work;
    QRect monitor;
    QPoint dialog;    // where a message box goes
    QPoint waitForm;  // where the wait form goes (monitor taken as the screen)
};

// Centred positions: owner (100,100,400,300) and 200x100 give (200,200).
const PlaceCase kCases[] = {
    {"over the owner", {100, 100, 400, 300}, {200, 100}, kWork, kMonitor, {200, 200}, {200, 200}},
    // (101 - 200) / 2 truncates to -49, not -50.
    {"halves truncate toward zero", {0, 0, 101, 101}, {200, 100}, kWork, kMonitor, {-49, 0}, {-49, 0}},
    {"above the top", {100, -200, 400, 300}, {200, 100}, kWork, kMonitor, {860, 490}, {860, 490}},
    {"top exactly 0 stays", {100, -100, 400, 300}, {200, 100}, kWork, kMonitor, {200, 0}, {200, 0}},
    // Work-area height 1040: a top of 1009 keeps 31 pixels, 1010 only 30.
    {"31 pixels above the bottom", {100, 1009, 400, 100}, {200, 100}, kWork, kMonitor, {200, 1009}, {200, 1009}},
    {"30 pixels above the bottom", {100, 1010, 400, 100}, {200, 100}, kWork, kMonitor, {860, 490}, {860, 490}},
    // Right edge: a message box needs more than 30 pixels, the wait form more than 50.
    {"31 pixels from the right", {1789, 100, 400, 300}, {200, 100}, kWork, kMonitor, {1889, 200}, {860, 490}},
    {"30 pixels from the right", {1790, 100, 400, 300}, {200, 100}, kWork, kMonitor, {860, 490}, {860, 490}},
    {"51 pixels from the right", {1769, 100, 400, 300}, {200, 100}, kWork, kMonitor, {1869, 200}, {1869, 200}},
    // Left: at least 50 pixels of the window must be right of 0.
    {"50 pixels visible on the left", {-250, 100, 400, 300}, {200, 100}, kWork, kMonitor, {-150, 200}, {-150, 200}},
    {"49 pixels visible on the left", {-251, 100, 400, 300}, {200, 100}, kWork, kMonitor, {860, 490}, {860, 490}},
    {"fallback on the owner's monitor",
     {100, -500, 400, 300},
     {200, 100},
     kWork,
     kSecondMonitor,
     {2460, 462},
     {2460, 462}},
    {"no work area: kept over the owner",
     {100, -500, 400, 300},
     {200, 100},
     std::nullopt,
     kMonitor,
     {200, -400},
     {200, -400}},
};

TEST(DialogPlacement, CentresOverOwnerOrFallsBackByTheRules)
{
    for (const PlaceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceDialog(c.owner, c.size, c.work, c.monitor), c.dialog);
        EXPECT_EQ(PlaceWaitForm(c.owner, c.size, c.work, c.monitor), c.waitForm);
    }
}

TEST(DialogPlacement, WorkAreaOffsetIsIgnoredOnlyItsSizeCounts)
{
    // A work area that starts below a top panel: only its width and height
    // take part in the test, as the placement rules have it.
    const QRect work(0, 40, 1920, 1000);
    EXPECT_EQ(PlaceDialog({100, 0, 400, 300}, {200, 100}, work, kMonitor), QPoint(200, 100));
}

// A dialog over its owner window stays inside the screen's work area, also
// when it is larger than its owner or the owner stands at an edge.
TEST(DialogPlacement, OverTheOwnerInsideTheWorkArea)
{
    const QRect screen(0, 0, 1280, 1024);
    const struct {
        const char* name;
        QRect owner;
        QSize size;
        QPoint dialog;
    } cases[] = {
        {"centred over a larger owner", {100, 100, 800, 600}, {400, 300}, {300, 250}},
        {"larger than its owner at the top-left", {0, 0, 694, 500}, {1000, 700}, {0, 0}},
        {"larger than its owner in the middle", {293, 262, 694, 500}, {1000, 700}, {140, 162}},
        {"owner near the right edge", {1000, 400, 280, 200}, {600, 300}, {680, 350}},
        {"owner near the bottom edge", {400, 900, 300, 124}, {500, 400}, {300, 624}},
        {"larger than the screen: its corner inside", {100, 100, 400, 300}, {1400, 1100}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceOverOwner(c.owner, c.size, screen), c.dialog);
    }
    // A work area below a top panel keeps the dialog below it.
    EXPECT_EQ(PlaceOverOwner({0, 0, 300, 200}, {400, 300}, QRect(0, 40, 1280, 984)), QPoint(0, 40));
}

}  // namespace
}  // namespace kav

/*
 * Keeps an in-memory list of areas whose blanking failed and retries that blanking with the issuer
 * password left on the area. Records are matched by area number and session serial, so
 * SetSessionSerial must have received the card's serial before Find can return one.
 * UndoFailedIssue and DeleteArea add records, FinishHalfWritten and DeleteArea look them up, and a
 * successful blanking removes them. The caller's BlankArea does the card work and updates the
 * password it is handed.
 */
#include "card/areas/kav_area_undo.h"

#include "core/state/kav_global.h"

#include <QStringList>
#include <vector>

namespace kav {
namespace {

struct HalfWritten {
    QByteArray serial;  // of the card; empty when the session had read none
    int area = 0;
    QByteArray issuer;  // the issuer password the area holds
};

std::vector<HalfWritten>& Remembered()
{
    static std::vector<HalfWritten> areas;
    return areas;
}

QByteArray& Serial()
{
    static QByteArray serial;
    return serial;
}

// The remembered area on the session's card, or nullptr. A record of a card
// whose serial was not read is never used: the password could be another
// card's, and checking it would spend one of that card's tries.
HalfWritten* Find(int area)
{
    if (Serial().isEmpty()) {
        return nullptr;
    }
    for (HalfWritten& h : Remembered()) {
        if (h.area == area && h.serial == Serial()) {
            return &h;
        }
    }
    return nullptr;
}

void Forget(int area)
{
    // Erasing invalidates pointers that Find returned earlier, so a caller must not touch its
    // record after this.
    auto& areas = Remembered();
    std::erase_if(areas, [area](const HalfWritten& h) { return h.area == area && h.serial == Serial(); });
}

uint32_t Blank(uint32_t group, QByteArray& onArea, const BlankArea& blank)
{
    return GuardArea(group, [&](AreaResult& r) { return blank(r, onArea); });
}

}  // namespace

void SetSessionSerial(const QByteArray& serial)
{
    Serial() = serial;
}

QByteArray SessionSerial()
{
    return Serial();
}

uint32_t UndoFailedIssue(int area, uint32_t group, uint32_t failure, const QByteArray& onArea,
                         const BlankArea& blank)
{
    // The blanking reports through gResult as well, so the issue's failure is saved first and put
    // back whatever the blanking gives.
    const TKavResult issueFailure = gResult;
    QByteArray holds = onArea;
    const bool blanked = Blank(group, holds, blank) == 0;
    gResult = issueFailure;
    Forget(area);
    if (!blanked) {
        Remembered().push_back({Serial(), area, holds});
    }
    return failure;
}

uint32_t FinishHalfWritten(int area, uint32_t group, const BlankArea& blank)
{
    HalfWritten* h = Find(area);
    if (h == nullptr) {
        return 0;
    }
    // The record's own password is passed by reference: when the blanking stops after the change
    // to the factory password, the record already holds that one for the next try.
    const uint32_t v = Blank(group, h->issuer, blank);
    if (v == 0) {
        Forget(area);
    }
    return v;
}

uint32_t DeleteArea(int area, uint32_t group, const QByteArray& current, const BlankArea& blank,
                    const std::function<uint32_t(QByteArray& onArea)>& remove)
{
    // For a remembered area the recorded password is used, and `current` and `remove` play no
    // part.
    if (HalfWritten* h = Find(area)) {
        const uint32_t v = Blank(group, h->issuer, blank);
        if (v == 0) {
            Forget(area);
        }
        return v;
    }
    QByteArray onArea = current;
    const uint32_t failure = remove(onArea);
    if (failure == 0) {
        Forget(area);
        return 0;
    }
    if (onArea == current) {
        return failure;  // the area still takes the run's password
    }
    const TKavResult deleteFailure = gResult;
    if (Blank(group, onArea, blank) == 0) {
        Forget(area);
        return 0;
    }
    gResult = deleteFailure;
    Forget(area);
    Remembered().push_back({Serial(), area, onArea});
    return failure;
}

void AreaBlanked(int area)
{
    Forget(area);
}

QString HalfWrittenLines()
{
    QStringList areas;
    for (const HalfWritten& h : Remembered()) {
        // Matches the current serial, so the lines have to be built before the session's serial is
        // cleared.
        if (h.serial == Serial()) {
            areas << CardAreaLabel(h.area);
        }
    }
    if (areas.isEmpty()) {
        return {};
    }
    return QStringLiteral("\r\n\r\n書き込みの途中で止まり、書き込み前の状態に戻せなかったエリア : ") +
           areas.join(QStringLiteral("、")) +
           QStringLiteral("\r\nプログラムを終了せずに、この認証キーをセットしてもう一度発行してください。"
                          "発行の前に、このエリアを書き込み前の状態に戻します。");
}

void ForgetHalfWrittenAreas()
{
    Remembered().clear();
    Serial().clear();
}

}  // namespace kav

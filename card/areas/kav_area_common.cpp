#include "card/areas/kav_area_common.h"

#include "card/records/kav_card_state.h"
#include "card/records/kav_record_builders.h"
#include "core/state/card_system_config.h"
#include "core/log/kav_error_log.h"
#include "core/state/card_system_config.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"

#include <cerrno>
#include <cstring>
#include <exception>

namespace kav {

uint32_t StatusTextCode(const char* status)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = status[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = uint32_t(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = uint32_t(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = uint32_t(c - 'A' + 10);
        } else {
            return 0;
        }
        code = code << 4 | digit;
    }
    return code;
}

AreaResult::AreaResult(uint32_t group) : m_group(group)
{
    gResult = TKavResult{};
}

uint32_t AreaResult::Check(int step, uint32_t code)
{
    gResult = TKavResult{kKindCheck, code, Location(step)};
    return ResultValue();
}

uint32_t AreaResult::Card(int step, uint32_t code)
{
    gResult = TKavResult{kKindCard, code, Location(step)};
    return ResultValue();
}

uint32_t AreaResult::System(int step)
{
    gResult = TKavResult{kKindSystem, uint32_t(errno), Location(step)};
    return ResultValue();
}

void AreaResult::MoveTo(int step)
{
    gResult.Location = Location(step);
}

uint32_t ResultValue()
{
    return gResult.Kind | gResult.Code;
}

uint32_t GuardArea(uint32_t group, const std::function<uint32_t(AreaResult&)>& body)
{
    AreaResult result(group);
    try {
        return body(result);
    } catch (const std::exception&) {
        return result.System(0);
    }
}

uint32_t CheckChangeFields(AreaResult& r, const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner,
                           int firstStep)
{
    if (!PasswordLengthOk(head.currentIssuer)) {
        return r.Check(firstStep, check::kIssuerLength);
    }
    if (changeIssuer && !PasswordLengthOk(head.newIssuer)) {
        return r.Check(firstStep + 1, check::kNewIssuerLength);
    }
    if (changeIssuer && !changeOwner) {
        return r.Check(firstStep + 2, check::kOwnerChangeFlag);
    }
    if (changeOwner && !PasswordLengthOk(head.owner)) {
        return r.Check(firstStep + 3, check::kOwnerLength);
    }
    return 0;
}

uint32_t CheckReadFields(AreaResult& r, const TKavAreaPassHead& head)
{
    if (!PasswordLengthOk(head.currentIssuer)) {
        return r.Check(0x001, check::kIssuerLength);
    }
    if (FieldEmpty(head.owner)) {
        return r.Check(0x002, check::kOwnerLength);
    }
    if (!PasswordLengthOk(head.owner)) {
        return r.Check(0x003, check::kOwnerLength);
    }
    return 0;
}

QString CardAreaLabel(int area)
{
    static const char* const labels[kAreaCount] = {"標準エリア1", "標準エリア2",    "標準エリア3",
                                                   "標準エリア4", "ログオンエリア", "ユーザーエリア",
                                                   "拡張エリア1", "拡張エリア2",    "拡張エリア3"};
    return area >= 0 && area < kAreaCount ? QString::fromUtf8(labels[area]) : QString();
}

uint32_t RefuseIssuer(AreaResult& r, int area, const CardCall& check, int step, bool locks)
{
    const uint32_t value = r.Card(step, check);
    LogAreaPasswordError(area);
    if (locks) {
        SetLockedBit(area);
    }
    return value;
}

bool IsLockingStatus(uint32_t status)
{
    return status == 0x63C0 || status == 0x63C1 || status == kStatusLocked;
}

QByteArray TrimBlanks(QByteArrayView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && uint8_t(text[first]) <= 0x20) {
        ++first;
    }
    while (last > first && uint8_t(text[last - 1]) <= 0x20) {
        --last;
    }
    return text.sliced(first, last - first).toByteArray();
}

bool IsFreeAreaName(const char* slot)
{
    return slot[0] == '\0' || std::memcmp(slot, kFreeAreaName, 16) == 0;
}

void SetIssuedBit(int area, bool on)
{
    gDfInf1.issuedBits = WithAreaBit(gDfInf1.issuedBits, area, on);
}

bool IssuedBit(int area)
{
    return AreaBit(gDfInf1.issuedBits, area);
}

void SetLockedBit(int area)
{
    gDfInf1.lockedBits = WithAreaBit(gDfInf1.lockedBits, area, true);
}


bool KnownCardIssued(int area)
{
    return gCardKind != 999 && IssuedBit(area);
}

namespace {

// The program's daily error log, for the Kav user of the current user row.
void WriteCurrentUserErrorLog(const QString& label, const TKavResult& result)
{
    (void)WriteErrorLog(AnsiBufToStr(kCodePageAnsi, gUserRow.kav_username), label, result);
}

AreaErrorLogWriter& ErrorLogWriter()
{
    static AreaErrorLogWriter writer = WriteCurrentUserErrorLog;
    return writer;
}

}  // namespace

void SetAreaErrorLogWriter(AreaErrorLogWriter writer)
{
    ErrorLogWriter() = writer ? std::move(writer) : AreaErrorLogWriter(WriteCurrentUserErrorLog);
}

void LogAreaPasswordError(int area)
{
    if (ErrorLogWriter()) {
        ErrorLogWriter()(CardAreaLabel(area), gResult);
    }
}

QByteArray FactoryIssuerPassword()
{
    return CardSystem().FactoryIssuerPassword;
}

QByteArray FactoryOwnerPassword()
{
    return CardSystem().FactoryOwnerPassword;
}

}  // namespace kav

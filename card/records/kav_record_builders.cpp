/*
 * Builds the records that go to the card, and parts of them, from plain values and file bytes.
 * Each builder starts from a zeroed record, so short input leaves zeros behind it. The small
 * setters fill key flags, function flags, the issue date, the version and the area bits.
 */
#include "card/records/kav_record_builders.h"

#include "card/records/kav_card_fields.h"

#include <algorithm>
#include <cstring>

namespace kav {

TKavAreaPassHead MakePassHead(QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner)
{
    TKavAreaPassHead head{};
    SetField(head.currentIssuer, currentIssuer);
    SetField(head.newIssuer, newIssuer);
    SetField(head.owner, owner);
    return head;
}

void SetKeyFlags(TKavKeyEntry& entry, QByteArrayView stdData)
{
    for (int k = 0; k < kSharedKeyCount; ++k) {
        const char c = k < stdData.size() ? stdData[k] : '\0';
        // Only '0' clears a flag; a missing character sets it. Data "010" clears flags 0 and 2 and
        // sets the other seven.
        entry.keyFlags[k] = c == '0' ? kFlagClear : kFlagSet;
    }
}

// Expects 0 to 7, which FunctionValue turns back into the same number. Value 6 sets function4,
// leaves 2, sets function2 and leaves 0, so function1 is clear.
void SetFunctionFlags(TKavLogonTail& tail, int functionValue)
{
    int rest = functionValue;
    tail.function4 = rest >= 4 ? kFlagSet : kFlagClear;
    if (rest >= 4) {
        rest -= 4;
    }
    tail.function2 = rest >= 2 ? kFlagSet : kFlagClear;
    if (rest >= 2) {
        rest -= 2;
    }
    tail.function1 = rest == 1 ? kFlagSet : kFlagClear;
}

int FunctionValue(const TKavLogonTail& tail)
{
    return (tail.function4 != 0 ? 4 : 0) + (tail.function2 != 0 ? 2 : 0) + (tail.function1 != 0 ? 1 : 0);
}

QByteArray OwnerPwChangeDate(bool forced, bool atNextLogon, const QDate& today)
{
    if (!forced) {
        return "29991231";
    }
    if (atNextLogon) {
        return "20000101";
    }
    return today.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

TKavPwChangeBlock MakePwChangeBlock(QByteArrayView changeDate, bool userAreaFlag)
{
    TKavPwChangeBlock block{};
    SetField(block.changeDate, changeDate);
    block.userAreaFlag = userAreaFlag ? kFlagSet : kFlagClear;
    return block;
}

namespace {

// Copies bytes [from, from + length) of a source that may be shorter.
void CopyPart(uint8_t* target, QByteArrayView source, qsizetype from, qsizetype length)
{
    if (source.size() <= from) {
        return;
    }
    std::memcpy(target, source.data() + from, std::size_t(std::min(length, source.size() - from)));
}

}  // namespace

TKavUserAreaRec BuildUserAreaRec(const TKavAreaPassHead& head, QByteArrayView accountFile)
{
    TKavUserAreaRec rec{};
    rec.head = head;
    CopyPart(rec.blocks[1], accountFile, 256, kUserAreaBlock);
    // A file of 800 bytes gives this block only the 32 bytes from 768 on; the rest stays zero.
    CopyPart(rec.blocks[2], accountFile, 768, kUserAreaBlock);
    return rec;
}

TKavExtAreaRec BuildExtAreaRec(const TKavAreaPassHead& head, QByteArrayView areaFile)
{
    TKavExtAreaRec rec{};
    rec.head = head;
    // Copies 16 bytes into the 17-byte field, so the last byte stays NUL.
    CopyPart(reinterpret_cast<uint8_t*>(rec.areaName), areaFile, 0, kAreaNameField - 1);
    CopyPart(rec.data1, areaFile, 16, kExtData1);
    rec.data2BlockFlag = areaFile.size() > 272 && areaFile[272] == '1' ? kFlagSet : kFlagClear;
    // Takes bytes 273 to 1296, behind the single flag byte at 272; data3 follows at 1297.
    CopyPart(rec.data2, areaFile, 273, kExtData2);
    CopyPart(rec.data3, areaFile, 1297, kExtData3);
    return rec;
}

// 24 becomes 0x24. Only the last two digits count, and value must not be negative.
uint8_t PackedDecimal(int value)
{
    return uint8_t(((value / 10) % 10) << 4 | (value % 10));
}

void SetDfInf1Date(TKavDfInf1& info, const QDate& date)
{
    // The century is lost; a year ending in 00 is stored as 0x00, for which MakeCardStatusView
    // shows "-".
    info.issueDate[0] = PackedDecimal(date.year() % 100);
    info.issueDate[1] = PackedDecimal(date.month());
    info.issueDate[2] = PackedDecimal(date.day());
}

void SetDfInf1Version(TKavDfInf1& info, unsigned major, unsigned minor, unsigned release)
{
    info.versionMajor = uint8_t(0x20 | (major & 0xFF));
    // minor and release must each stay below 16 to keep to their half of the byte: 2 and 5 give
    // 0x25.
    info.versionMinorRelease = uint8_t(((minor & 0xFF) << 4) | (release & 0xFF));
}

// The lowest bit belongs to area 0, so area 5 has the mask 0x0020.
uint16_t WithAreaBit(uint16_t bits, int area, bool on)
{
    const auto mask = uint16_t(1u << area);
    return on ? uint16_t(bits | mask) : uint16_t(bits & ~mask);
}

bool AreaBit(uint16_t bits, int area)
{
    return (bits >> area) & 1u;
}

}  // namespace kav

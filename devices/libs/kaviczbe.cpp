// KAVICZBE.DLL of the simulated card system: the three extension areas.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_area.h"

#include <cstring>

using namespace kavsim;

namespace {

// One access object serves all three areas and remembers one area number at a time, so a caller
// who wants to work on another area must check a password there first.
AreaAccess& Access()
{
    return TheSession().extension;
}

bool ValidArea(int32_t area)
{
    return area >= 0 && area < 3;
}

// The data of the area of the last password check: its bytes [offset,
// offset + size) of the given part.
enum class Part { Data1, Data2, Data3 };

// Returns a reference into the card, so what SetData copies there changes the card itself and not
// a copy.
Bytes& PartOf(ExtArea& area, Part part)
{
    return part == Part::Data1 ? area.data1 : part == Part::Data2 ? area.data2 : area.data3;
}

// Common path of the procedures that write data. They take no area number: the area comes from the
// session's last password check. The caller of SetData must keep offset + size inside the part, as
// the part is not enlarged here.
int32_t SetData(const char* name, Part part, size_t offset, size_t size, const uint8_t* data,
                const std::string& args = {})
{
    return static_cast<int32_t>(OnCard(name, args, [&](Context& ctx, Card& card) -> uint32_t {
        if (!data) {
            return kCardBadInput;
        }
        const AreaAccess& access = Access();
        // ValidArea comes first because the remembered number is used as an index into card.ext;
        // without a usable one the answer is kCardNoAccess, not kCardNoArea.
        if (!ValidArea(access.area) || !access.CanWrite(access.area)) {
            return kCardNoAccess;
        }
        std::memcpy(PartOf(card.ext[access.area], part).data() + offset, data, size);
        ctx.CardChanged();
        return kCardOk;
    }));
}

// The reading counterpart of SetData, with the same rules for area and offset; it asks for read
// access and leaves the card unchanged.
int32_t GetData(const char* name, Part part, size_t offset, size_t size, uint8_t* data, const std::string& args = {})
{
    return static_cast<int32_t>(OnCard(name, args, [&](Context&, Card& card) -> uint32_t {
        if (!data) {
            return kCardBadInput;
        }
        const AreaAccess& access = Access();
        if (!ValidArea(access.area) || !access.CanRead(access.area)) {
            return kCardNoAccess;
        }
        std::memcpy(data, PartOf(card.ext[access.area], part).data() + offset, size);
        return kCardOk;
    }));
}

// Data2 is reached in four blocks, 0 to 3, block n beginning at n * KAV_EXT_DATA2_BLOCK_SIZE.
bool ValidBlock(int32_t block)
{
    return block >= 0 && block < 4;
}

}  // namespace

extern "C" {

int32_t KavIcZbeCheckPassword(int32_t area, int32_t kind, const char* password)
{
    return static_cast<int32_t>(
        OnCard("KavIcZbeCheckPassword", "area=" + std::to_string(area) + " kind=" + std::to_string(kind),
               [&](Context& ctx, Card& card) -> uint32_t {
                   // Tested before card.ext[area] is formed; the areas are 0 to 2, so 3 is
                   // answered with kCardNoArea and no password is looked at.
                   if (!ValidArea(area)) {
                       return kCardNoArea;
                   }
                   return CheckArea(ctx, card, card.ext[area].auth, Access(), area, kind, password);
               }));
}

int32_t KavIcZbeChangePassword(int32_t area, int32_t kind, const char* currentIssuerPassword, const char* newPassword)
{
    return static_cast<int32_t>(OnCard(
        "KavIcZbeChangePassword", "area=" + std::to_string(area) + " kind=" + std::to_string(kind),
        [&](Context& ctx, Card& card) -> uint32_t {
            if (!ValidArea(area)) {
                return kCardNoArea;
            }
            return ChangeArea(ctx, card, card.ext[area].auth, Access(), area, kind, currentIssuerPassword, newPassword);
        }));
}

int32_t KavIcZbeSetAreaName(int32_t area, const char* name)
{
    return static_cast<int32_t>(
        OnCard("KavIcZbeSetAreaName", "area=" + std::to_string(area), [&](Context& ctx, Card& card) -> uint32_t {
            if (!ValidArea(area)) {
                return kCardNoArea;
            }
            if (!name) {
                return kCardBadInput;
            }
            Bytes value = TextBytes(name, kNameSize);
            // Short names are filled up with zeros, since KavIcZbeGetAreaName copies kNameSize
            // bytes whatever the length of the text.
            value.resize(kNameSize, 0);
            card.ext[area].name = value;
            ctx.CardChanged();
            return kCardOk;
        }));
}

int32_t KavIcZbeSetData1(const uint8_t* data)
{
    return SetData("KavIcZbeSetData1", Part::Data1, 0, KAV_EXT_DATA1_SIZE, data);
}

int32_t KavIcZbeSetData2_Block(int32_t block, const uint8_t* data)
{
    // This has to happen before the offset is worked out: -1 cast to size_t would become a huge
    // number. The refusal runs through Call under the procedure's name, but not through OnCard, so
    // its body needs no card.
    if (!ValidBlock(block)) {
        return static_cast<int32_t>(
            Call("KavIcZbeSetData2_Block", "block=" + std::to_string(block), [](Context&) { return kCardNoArea; }));
    }
    return SetData("KavIcZbeSetData2_Block", Part::Data2, static_cast<size_t>(block) * KAV_EXT_DATA2_BLOCK_SIZE,
                   KAV_EXT_DATA2_BLOCK_SIZE, data, "block=" + std::to_string(block));
}

int32_t KavIcZbeSetData2(const uint8_t* data)
{
    return SetData("KavIcZbeSetData2", Part::Data2, 0, KAV_EXT_DATA2_SIZE, data);
}

int32_t KavIcZbeSetData3(const uint8_t* data)
{
    return SetData("KavIcZbeSetData3", Part::Data3, 0, KAV_EXT_DATA3_SIZE, data);
}

int32_t KavIcZbeGetAreaName(char* slot0, char* slot1, char* slot2)
{
    return static_cast<int32_t>(OnCard("KavIcZbeGetAreaName", "", [&](Context&, Card& card) -> uint32_t {
        // All three pointers are tested before the first copy, so a null slot2 leaves slot0 and
        // slot1 untouched.
        char* slots[3] = {slot0, slot1, slot2};
        for (char* slot : slots) {
            if (!slot) {
                return kCardBadInput;
            }
        }
        for (size_t i = 0; i < 3; ++i) {
            std::memcpy(slots[i], card.ext[i].name.data(), kNameSize);
            // The closing zero goes after the full name, so each caller's buffer must hold
            // kNameSize + 1 bytes.
            slots[i][kNameSize] = '\0';
        }
        return kCardOk;
    }));
}

int32_t KavIcZbeGetData1(uint8_t* data)
{
    return GetData("KavIcZbeGetData1", Part::Data1, 0, KAV_EXT_DATA1_SIZE, data);
}

int32_t KavIcZbeGetData2(uint8_t* data)
{
    return GetData("KavIcZbeGetData2", Part::Data2, 0, KAV_EXT_DATA2_SIZE, data);
}

int32_t KavIcZbeGetData2_Block(int32_t block, uint8_t* data)
{
    // Same early refusal as in KavIcZbeSetData2_Block; for a valid number such as 3 the copy
    // starts three block sizes into Data2.
    if (!ValidBlock(block)) {
        return static_cast<int32_t>(
            Call("KavIcZbeGetData2_Block", "block=" + std::to_string(block), [](Context&) { return kCardNoArea; }));
    }
    return GetData("KavIcZbeGetData2_Block", Part::Data2, static_cast<size_t>(block) * KAV_EXT_DATA2_BLOCK_SIZE,
                   KAV_EXT_DATA2_BLOCK_SIZE, data, "block=" + std::to_string(block));
}

int32_t KavIcZbeGetData3(uint8_t* data)
{
    return GetData("KavIcZbeGetData3", Part::Data3, 0, KAV_EXT_DATA3_SIZE, data);
}

}  // extern "C"

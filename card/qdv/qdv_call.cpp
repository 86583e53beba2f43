/*
 * Turns QDV status texts into numeric codes, wipes secret memory and carries the result of one
 * routine run. A Run clears gResult and the caller's result when it is constructed; its Fail
 * methods write gResult only, so the caller sees a failure once Finish has copied it out.
 */
#include "card/qdv/qdv_call.h"

#include <string.h>

#include "core/state/kav_global.h"

namespace kav::qdv {
namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Digits before first are checked but not added to the code, so a bad character among them also
// gives returned. Text "0115" with first 2 and count 2 gives 0x15.
std::uint32_t ParseHex(const char* status, int first, int count, std::uint16_t returned)
{
    if (!status) {
        return returned;
    }
    std::uint32_t code = 0;
    for (int i = 0; i < first + count; ++i) {
        const int digit = HexDigit(status[i]);  // stops at the NUL of a short text
        if (digit < 0) {
            return returned;
        }
        if (i >= first) {
            code = code * 16 + std::uint32_t(digit);
        }
    }
    return code;
}

}  // namespace

std::uint32_t StatusCode(const char* status, std::uint16_t returned)
{
    return ParseHex(status, 0, 4, returned);
}

std::uint32_t StatusCodeLastTwo(const char* status, std::uint16_t returned)
{
    return ParseHex(status, 2, 2, returned & 0xFF);
}

void Wipe(void* data, std::size_t size)
{
    // explicit_bzero is not optimised away, unlike a memset on memory that is about to be
    // released.
    explicit_bzero(data, size);
}

void Wipe(QByteArray& data)
{
    // data() detaches a shared array, so the array must hold its bytes alone; otherwise just the
    // fresh copy is zeroed.
    if (!data.isEmpty()) {
        Wipe(data.data(), std::size_t(data.size()));
    }
    data.clear();
}

Run::Run(TKavResult& result, std::uint32_t group) : m_result(result), m_group(group)
{
    gResult = TKavResult{};
    m_result = TKavResult{};
}

void Run::Fail(std::uint32_t kind, std::uint32_t code, std::uint32_t location)
{
    gResult = TKavResult{kind, code, location};
}

std::uint32_t Run::Finish()
{
    m_result = gResult;
    return gResult.Kind | gResult.Code;
}

}  // namespace kav::qdv

/*
 * Holds the program's single card session, with gCardOpen as its flag, and reads the serial and
 * DFINF1 through it. Both readers call OpenKey first, so they work whether or not a session is
 * open. Opening and closing clear the session serial, and ReadKeySerial sets it, which is what
 * ties half-written areas to the right card.
 */
#include "card/areas/kav_card_session.h"

#include "card/areas/kav_area_common.h"
#include "card/areas/kav_area_undo.h"
#include "card/records/kav_card_state.h"
#include "core/state/kav_global.h"
#include "core/binding/kav_lib.h"
#include "core/result/kav_message.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"

#include <cstring>

namespace kav {
namespace {

constexpr uint32_t kDfInf1Location = 0x0F060001;

QString CardMessage(uint32_t code, const QString& location)
{
    QString message;
    GetIcErrorText(code, location, message);
    return message;
}

}  // namespace

bool OpenKey(QString& message)
{
    if (gCardOpen != 0) {
        return true;
    }
    bool closedStale = false;
    for (;;) {
        const CardCall open = CallKwt(proc::KavIcOpen, 0);
        if (open.ok) {
            gCardOpen = 1;
            // Another card may be in the reader now, so the serial stays unknown until
            // ReadKeySerial runs.
            SetSessionSerial({});
            return true;
        }
        // The forced close is tried once; if the library still reports an open session after it,
        // the code falls through to the error message instead of looping.
        if (open.code == kStatusNotClosed && !closedStale) {
            // A close that failed left the library's session open: close it
            // now, or no card could be opened again until the program ends.
            closedStale = true;
            (void)CallKwt(proc::KavIcClose);
            continue;
        }
        if (open.code != kStatusNoCard) {
            message = CardMessage(open.code, QStringLiteral("0"));
            return false;
        }
        if (ShowMessageBox(QString::fromLatin1(kKeydeskTitle), QStringLiteral("認証キーをセットしてください。"),
                           MsgIcon::Information, MsgOk | MsgCancel) != MsgOk) {
            message = QStringLiteral("中止しました。");
            return false;
        }
    }
}

bool CloseKey()
{
    if (gCardOpen != 0) {
        // Cleared before the call, so the session counts as closed even when the close fails;
        // OpenKey deals with a session left open in the library.
        gCardOpen = 0;
        (void)CallKwt(proc::KavIcClose);
    }
    SetSessionSerial({});
    return true;
}

bool ReadKeySerial(char (&serial)[17], QString& message)
{
    if (!OpenKey(message)) {
        return false;
    }
    uint8_t bytes[8] = {};
    const CardCall call = CallKwt(proc::KavIcGetSerialNo, bytes);
    if (!call.ok) {
        message = CardMessage(call.code, QStringLiteral("0"));
        return false;
    }
    // Eight bytes give 16 digits; bytes 0x01 0xAB start the text "01AB". Serials are compared byte
    // by byte, so the upper case matters.
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(bytes), 8).toHex().toUpper();
    std::memcpy(serial, hex.constData(), 16);
    serial[16] = '\0';
    SetSessionSerial(hex);
    return true;
}

int ReadMvqDfInf1(QString& message)
{
    if (!OpenKey(message)) {
        return 9;
    }
    gDfInf1 = TKavDfInf1{};
    uint8_t bytes[sizeof(TKavDfInf1)] = {};
    const CardCall call = CallKwt(proc::KavIcReadDfInf1MVQ, bytes);
    if (!call.ok) {
        message = CardMessage(call.code, Hex4(kDfInf1Location));
        return 9;
    }
    std::memcpy(&gDfInf1, bytes, sizeof bytes);
    switch (gDfInf1.cardKind) {
        case 'B':
            gCardKind = 2;
            break;
        case 'N':
            gCardKind = 1;
            break;
        // Still returns 0: callers recognise this card by the kind 999, not by a failure.
        default:
            // A format this program does not use: nothing of it is kept.
            gCardKind = 999;
            gDfInf1 = TKavDfInf1{};
            gDfInf1.cardKind = 'F';
            break;
    }
    return 0;
}

}  // namespace kav

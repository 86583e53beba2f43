#include "card/areas/kav_mvqa.h"

#include "card/areas/kav_area_common.h"
#include "card/records/kav_card_state.h"
#include "core/binding/kav_lib.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/kav_records.h"
#include "core/state/named_codes.h"

#include <QByteArray>
#include <cstring>

namespace kav {
namespace {

namespace mvq {
inline constexpr uint32_t kFirstWrite = 0x0F010001;
inline constexpr uint32_t kFormatInfo = 0x0F020001;
inline constexpr uint32_t kChangePassword = 0x0F030001;
inline constexpr uint32_t kWriteDfInf1 = 0x0F030002;
inline constexpr uint32_t kFormatInfo2 = 0x0F040001;
inline constexpr uint32_t kInitialize = 0x0F050001;  // to 0x0F050004, one per step
}  // namespace mvq

int Fail(const CardCall& call, uint32_t location, QString& message)
{
    GetIcErrorText(call.code, Hex4(location), message);
    return 1;
}

// The passwords as NUL-terminated texts for the card library.
QByteArray Text(QByteArrayView password)
{
    QByteArray text = password.toByteArray();
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) {
        text.truncate(nul);
    }
    return text;
}

uint8_t* DfInf1Bytes()
{
    return reinterpret_cast<uint8_t*>(&gDfInf1);
}

// Issue date and the database version.
void StampDateAndVersion()
{
    unsigned char date[3];
    MvqDateBytes(CurrentDate(), date);
    std::memcpy(gDfInf1.issueDate, date, 3);
    gDfInf1.versionMajor = uint8_t(0x20 | (gDBVersion.major & 0x0F));
    gDfInf1.versionMinorRelease = uint8_t(((gDBVersion.minor & 0x0F) << 4) | (gDBVersion.release & 0x0F));
}

void FillFingerprintCardBlock()
{
    gDfInf1.cardKind = 'B';
    gDfInf1.written = 1;
    gDfInf1.fingerprint = gUserRow.user_data.fingerprint == 1 ? 0 : 0x90;
    StampDateAndVersion();
}

}  // namespace

void MvqDateBytes(const QDate& date, unsigned char (&bytes)[3])
{
    const auto packed = [](int value) { return static_cast<unsigned char>(((value / 10) % 10) << 4 | (value % 10)); };
    bytes[0] = packed(date.year() % 100);
    bytes[1] = packed(date.month());
    bytes[2] = packed(date.day());
}

int MvqFirstWrite(QByteArrayView issuerPassword, QString& message)
{
    FillFingerprintCardBlock();
    const QByteArray password = Text(issuerPassword);
    const CardCall call = CallKwt(proc::KavIcCreateMVQ, password.constData(),
                                  reinterpret_cast<const uint8_t*>(gStartupKeyId), DfInf1Bytes());
    return call.ok ? 0 : Fail(call, mvq::kFirstWrite, message);
}

int MvqWriteFormatInfo(QString& message)
{
    gDfInf1.cardKind = 'N';
    gDfInf1.written = 1;
    gDfInf1.fingerprint = 0;
    StampDateAndVersion();
    const CardCall call = CallKwt(proc::KavIcWriteFormatInfo, static_cast<const uint8_t*>(DfInf1Bytes()));
    return call.ok ? 0 : Fail(call, mvq::kFormatInfo, message);
}

int MvqWritePasswordAndDfInf1(QByteArrayView currentIssuer, QByteArrayView newIssuer, QString& message)
{
    const QByteArray current = Text(currentIssuer);
    const QByteArray next = Text(newIssuer);
    if (CommandCode == cmd::kPassChangeIssuer) {
        const CardCall call = CallKwt(proc::KavIcChangePasswordMVQ, current.constData(), next.constData());
        if (!call.ok) {
            return Fail(call, mvq::kChangePassword, message);
        }
    }
    FillFingerprintCardBlock();
    const CardCall call =
        CallKwt(proc::KavIcWriteDfInf1MVQ, next.constData(), static_cast<const uint8_t*>(DfInf1Bytes()));
    return call.ok ? 0 : Fail(call, mvq::kWriteDfInf1, message);
}

int MvqWriteFormatInfo2(QString& message)
{
    gDfInf1 = TKavDfInf1{};
    gDfInf1.cardKind = 'N';
    const CardCall call = CallKwt(proc::KavIcWriteFormatInfo, static_cast<const uint8_t*>(DfInf1Bytes()));
    if (!call.ok) {
        return Fail(call, mvq::kFormatInfo2, message);
    }
    gUserRow.user_data.fingerprint = 0;
    return 0;
}

int MvqInitialize(QByteArrayView issuerPassword, QString& message)
{
    const QByteArray password = Text(issuerPassword);
    CardCall call = CallKwt(proc::KavIcVerifyMVQ, password.constData());
    if (!call.ok) {
        return Fail(call, mvq::kInitialize, message);
    }
    call = CallKwt(proc::KavIcDeleteFPMVQ);
    if (!call.ok) {
        return Fail(call, mvq::kInitialize + 1, message);
    }
    call = CallKwt(proc::KavIcDeleteMVQ, password.constData());
    if (!call.ok) {
        return Fail(call, mvq::kInitialize + 2, message);
    }
    call = CallKwt(proc::KavIcUnlockIEFMVQ);
    if (!call.ok) {
        return Fail(call, mvq::kInitialize + 3, message);
    }
    gUserRow.user_data.fingerprint = 0;
    return 0;
}

}  // namespace kav

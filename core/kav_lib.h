#pragma once
// Run-time binding of the card libraries: one library is loaded by its
// Windows-style file name ("KAVKWT.DLL") from the program's own folder
// (lib<name in lower case>.so), and all of its procedures are fetched into
// typed procedure cells. Every call site calls through its cell:
//     kav::proc::KavIcOpen(0, status);
// KAVCRYPT.DLL is also linked at build time; its directly linked procedures
// are called without a cell.

#include "devices/kav_card_api.h"

#include <QString>
#include <QStringList>

// The exports of each library, in fetch order.
#define KAV_PROCS_KAVQDV32(X)                                                                                       \
    X(sios)                                                                                                          \
    X(KavQdvCheckOperatorPassword)                                                                                   \
    X(KavQdvCheckKeyStatus) X(KavQdvDataKeyCreate) X(KavQdvNewDataKeyCreate) X(KavQdvNewCipherDataAnyKey)           \
        X(KavQdvNewDecipherDataAnyKey) X(KavQdvCipherDataQdvKey)
#define KAV_PROCS_KAVKWT(X)                                                                                         \
    X(KavIcOpen)                                                                                                     \
    X(KavIcClose)                                                                                                    \
    X(KavIcCheckPassword) X(KavIcChangePassword) X(KavIcReActivate) X(KavIcGetSerialNo) X(KavIcGetAreaName)         \
        X(KavIcSetAreaName) X(KavIcChangeKey) X(KavIcCheckEntryPin) X(KavIcGetUserInfoEx) X(KavIcEncodeDataAnyKey)  \
            X(KavIcDecodeDataAnyKey) X(KavIcWriteFormatInfo) X(KavIcCreateMVQ) X(KavIcReadDfInf1MVQ)                \
                X(KavIcWriteDfInf1MVQ) X(KavIcVerifyMVQ) X(KavIcDeleteMVQ) X(KavIcDeleteFPMVQ)                      \
                    X(KavIcUnlockIEFMVQ) X(KavIcChangePasswordMVQ)
#define KAV_PROCS_KAVICWNX(X)                                                                                       \
    X(KavIcWnxWriteUserInformationEx4)                                                                               \
    X(KavIcWnxWriteUserInformationEx5)                                                                               \
    X(KavIcWnxCheckPassword) X(KavIcWnxChangePassword) X(KavIcWnxSetData) X(KavIcWnxGetUserInformationEx4)          \
        X(KavIcWnxGetUserInformationEx5)
#define KAV_PROCS_KAVICYRT(X)                                                                                       \
    X(KavIcYrtCheckPassword) X(KavIcYrtChangePassword) X(KavIcYrtSetUserData) X(KavIcYrtGetUserData)
#define KAV_PROCS_KAVPUM32(X) X(KavPumEightResponseCreateMulti) X(KavPumScrambleCreateMulti)
#define KAV_PROCS_KAVOXBET(X)                                                                                       \
    X(KavOxbetSocketEnd)                                                                                             \
    X(KavOxbetSocketStart)                                                                                           \
    X(KavOxbetTermEntry) X(KavOxbetTermDelete) X(KavOxbetAdminCheck) X(KavOxbetAdminEntry) X(KavOxbetAdminUpdate)   \
        X(KavOxbetAdminDelete) X(KavOxbetAdminGetInfo) X(KavOxbetAuthGetChallenge) X(KavOxbetAuthCheck)
#define KAV_PROCS_KAVVUDGR(X)                                                                                       \
    X(KavQloMakeEmergencyCode2)                                                                                      \
    X(KavQloMakeEmergencyPassVorda) X(KavQloMakeEmergencyPassVorda20Length) X(KavQloMakeEmergencyPassVordaOther)
#define KAV_PROCS_KAVCRYPT(X) X(KavBase64Encode) X(KavEncryptKey8Data) X(KavDecryptKey8Data)
#define KAV_PROCS_KAVICZBE(X)                                                                                       \
    X(KavIcZbeCheckPassword)                                                                                         \
    X(KavIcZbeChangePassword)                                                                                        \
    X(KavIcZbeSetAreaName) X(KavIcZbeSetData1) X(KavIcZbeSetData2_Block) X(KavIcZbeSetData2) X(KavIcZbeSetData3)    \
        X(KavIcZbeGetAreaName) X(KavIcZbeGetData1) X(KavIcZbeGetData2) X(KavIcZbeGetData2_Block) X(KavIcZbeGetData3)
#define KAV_PROCS_DUVOROV(X) X(KavICCardRWSelect)

#define KAV_PROCS_ALL(X)                                                                                            \
    KAV_PROCS_KAVQDV32(X)                                                                                            \
    KAV_PROCS_KAVKWT(X)                                                                                              \
    KAV_PROCS_KAVICWNX(X)                                                                                            \
    KAV_PROCS_KAVICYRT(X)                                                                                            \
    KAV_PROCS_KAVPUM32(X)                                                                                            \
    KAV_PROCS_KAVOXBET(X)                                                                                            \
    KAV_PROCS_KAVVUDGR(X) KAV_PROCS_KAVCRYPT(X) KAV_PROCS_KAVICZBE(X) KAV_PROCS_DUVOROV(X)

namespace kav {

// The 74 procedure cells, empty until their library is loaded and again
// after it is freed.
namespace proc {
#define KAV_DECLARE_CELL(name) extern decltype(&::name) name;
KAV_PROCS_ALL(KAV_DECLARE_CELL)
#undef KAV_DECLARE_CELL
}  // namespace proc

// The ten libraries in load order ("KAVQDV32.DLL" ... "DUVOROV.DLL").
const QStringList& KavDllNames();
// The library that the binding knows by name but never loads.
inline constexpr const char* kKavIqvDllName = "KAVIQV32.DLL";

// Loads one library (freeing it first when it is loaded) and fetches every
// export of its row into its cell. On failure one error box names the
// library (or its last missing export); a library with a missing export
// stays loaded. Names are compared exactly; an unknown name does nothing.
[[nodiscard]] bool LoadKavDll(const QString& fileName);
// The address of a procedure of a loaded library, nullptr when the library
// is not loaded or does not export it.
[[nodiscard]] void* GetKavProc(const QString& fileName, const char* procName);
// Frees a loaded library, forgets its handle and empties its cells. True when
// a loaded library was freed.
bool FreeKavDll(const QString& fileName);
[[nodiscard]] bool IsKavDllLoaded(const QString& fileName);

// The host file that stands for a library: <folder>/lib<name>.so.
QString KavDllPath(const QString& fileName);
// The folder the libraries are loaded from: the program's own folder unless
// a test points the binding elsewhere (an empty folder restores the default).
QString KavDllFolder();
void SetKavDllFolder(const QString& folder);

}  // namespace kav

/*
 * Gives the process-wide variables their storage and starting values, and decides at start-up
 * whether the registry settings allow the program to run. That check first works out what the
 * logon program does when the card is pulled, then looks for the program's own keys, and stops at
 * the first problem so that one error box appears. The keys opened here take their access mask
 * from RegReadAccess, so a change to gIsWow64 moves all of these lookups to the other registry
 * view.
 */
#include "core/state/kav_global.h"

#include "core/result/kav_message_box.h"
#include "core/ui/kav_ui.h"
#include "platform/registry.h"

namespace kav {

std::int16_t CommandCode = 0;
std::array<std::uint16_t, kAreaCount> gAreaTaskCodes{};
std::uint16_t gUserIssueStatus = 0;
std::uint16_t gCardKind = 0;
std::uint16_t gFingerprintAtStart = 0;

std::array<std::array<char, kExtFileBufferSize>, kExtAreaCount> gExtFileBuffers{};

QString gDBPath;
QString gDataFolder;
bool gBatchMode = false;
std::array<std::int32_t, 5> gAutoNumbers{};

char gAdminId[9] = {};
char gAdminPassword[11] = {};
char gStartupKeyId[9] = {};
char gQdvNo[6] = {};

TKavResult gResult;
std::array<TKavResult, 10> gAreaResults{};

QPointer<QObject> gActiveForm;
quintptr gActiveFormHandle = 0;

bool gIsWow64 = false;

bool gRemoteMode = false;
bool gInvalidateMode = false;
QString gCompletionText;
bool gKeyRegistered = false;
bool gRegisteredUserEmpty = false;

char gRemoteKey[17] = {};
char gRemotePassword[9] = {};
char gRemoteStartDate[9] = {};
char gRemoteDays[5] = {};

char gFixedIssuerPassword[17] = {};
bool gFixedIssuerPasswordSet = false;
QStringList gExcludeExtRegList;
QStringList gExcludeExtList;
bool gFixedGroupSet = false;
bool gRemoteCopyDated = false;
bool gUserForceDelete = false;
bool gRemoteStandAlone = false;
bool gEmgPasswordMultiDate = false;
bool gShowPassword = false;

bool gWinPassNoUpdate = false;
bool gWinPassAuto = false;
bool gOwnerPwForce = false;
bool gOwnerPwForceNext = false;
bool gLogonForcedChange = false;
std::array<bool, kStdAreaCount> gStdPersonalKey{};

namespace {

// Values of the logon program's CurrentUserNotLockDesktop / LockMode.
constexpr quint32 kDoorwiseLocksDesktop = 0;
constexpr quint32 kDoorwiseDefault = 1;
constexpr quint32 kDoorwiseEndsSession = 4;

// A missing key or value counts as the default, 1. Any other value is returned at once, and only
// the default goes on to Options, where LockMode can turn it into 4. For example, 0 returns 0
// without reading LockMode, while 1 with LockMode 4 returns 4.
quint32 DoorwiseMode(const platform::Registry& registry)
{
    platform::RegistryKey doorwise;
    if (!registry.OpenKey(QStringLiteral("SOFTWARE\\Tavrenne\\Kav Doorwise"), RegReadAccess(), &doorwise)) {
        return kDoorwiseDefault;
    }
    const quint32 mode = doorwise.ReadDword(QStringLiteral("CurrentUserNotLockDesktop")).value_or(kDoorwiseDefault);
    if (mode != kDoorwiseDefault) {
        return mode;
    }
    platform::RegistryKey options;
    if (doorwise.OpenSubKey(QStringLiteral("Options"), RegReadAccess(), &options) &&
        options.ReadDword(QStringLiteral("LockMode")) == kDoorwiseEndsSession) {
        return kDoorwiseEndsSession;
    }
    return mode;
}

bool KeydeskKeysExist(const platform::Registry& registry)
{
    platform::RegistryKey keydesk;
    platform::RegistryKey options;
    // The order matters: the subkey is opened through the key that the first call fills in, and &&
    // skips it when that call fails.
    return registry.OpenKey(QStringLiteral("\\SOFTWARE\\Tavrenne\\Kav Keydesk"), RegReadAccess(), &keydesk) &&
           keydesk.OpenSubKey(QStringLiteral("Options"), RegReadAccess(), &options);
}

}  // namespace

// Both values are set together because the QPointer turns null by itself when the form is
// destroyed, while the handle is a plain number that stays until the next call.
void SetActiveForm(QObject* form, quintptr handle)
{
    gActiveForm = form;
    gActiveFormHandle = handle;
}

void DetectOsVersion()
{
    gIsWow64 = false;
}

quint32 RegReadAccess()
{
    return platform::kKeyRead | (gIsWow64 ? platform::kKeyWow64_32Key : 0);
}

quint32 RegWriteAccess()
{
    return platform::kKeyWrite | (gIsWow64 ? platform::kKeyWow64_32Key : 0);
}

bool CheckStartupEnvironment()
{
    const platform::Registry registry;
    const QString title = QString::fromLatin1(kKeydeskTitle);
    switch (DoorwiseMode(registry)) {
        case kDoorwiseLocksDesktop:
            ShowError(title, QString::fromUtf8("認証キーが抜かれた時にＰＣ操作をロックする環境では使用できません。"));
            return false;
        case kDoorwiseEndsSession:
            ShowError(title,
                      QString::fromUtf8(
                          "認証キーが抜かれた時にユーザー切り替え／セッションを切断する環境では使用できません。"));
            return false;
        // Only modes 0 and 4 refuse the start; the default 1 and unlisted values such as 2 go on
        // to the key check.
        default:
            break;
    }
    if (!KeydeskKeysExist(registry)) {
        ShowError(title, QString::fromUtf8("Kav Keydeskの設定情報が存在しません。"
                                           "アプリケーションを再インストールして情報を取得してください。"));
        return false;
    }
    return true;
}

void OpenFolderInExplorer(const QString& folder)
{
    ShowFolder(ProgramTitle(), folder);
}

}  // namespace kav

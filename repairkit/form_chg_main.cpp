#include "repairkit/form_chg_main.h"

#include <QFileInfo>

#include "core/ui/kav_ui.h"
#include "platform/host_info.h"
#include "platform/instance_names.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "repairkit/file_replace.h"
#include "core/state/kav_clock.h"

namespace kav::repairkit {
namespace {

using platform::MutexState;
using platform::NamedMutex;

const QString kProductKey = QStringLiteral("\\SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk");
const QString kTokendeskFile = QStringLiteral("tokendesk");
const QString kDatashiftFile = QStringLiteral("datashift");

const char kTokendeskRunning[] = "Kav Keydeskが起動中のため処理を開始できません。";
const char kDatashiftRunning[] = "Kav DB Converterが起動中のため処理を開始できません。";
const char kNotInstalled[] = "Kav Keydeskがインストールされていないためこの修正は適用されません。";
const char kBadInstallPath[] =
    "Kav Keydeskが正しくインストールされていない可能性があります。この修正を適用できません。";
const char kSourceMissing[] = "修正に必要なファイルが存在しないため実行できません。";
const char kTargetMissing[] =
    "修正対象のファイルが存在しません。Kav Keydeskが正しくインストールされているか確認してください。";
const char kApplied[] = "修正を適用しました。";
const char kUpToDate[] = "最新のバージョンがインストールされているため修正は必要ありません。";
const char kFailedDuringFix[] = "修正中にエラーが発生しました。\r\n";

const QString kFileErrorKind = QStringLiteral("ファイルエラー");
const QString kRegistryErrorKind = QStringLiteral("レジストリエラー");

FixResult Info(const char* text)
{
    return {QString::fromUtf8(text), false};
}

FixResult Error(const char* text)
{
    return {QString::fromUtf8(text), true};
}

// A failure of a file or registry operation, with its kind and its own text.
FixResult Raised(const QString& kind, const QString& text)
{
    return {QString::fromUtf8(kFailedDuringFix) + kind + QStringLiteral(": ") + text, true};
}

// A failed registry access, said in the tool's language; the registry
// layer's own text (the file, the line) follows as the detail.
FixResult RegistryFailure(const platform::RegResult& r)
{
    QString what;
    switch (r.status) {
        case platform::RegStatus::Malformed:
            what = QStringLiteral("レジストリファイルの内容が正しくありません。");
            break;
        case platform::RegStatus::IoError:
            what = QStringLiteral("レジストリファイルを読み書きできません。");
            break;
        default:
            what = QStringLiteral("レジストリに書き込めません。");
            break;
    }
    return Raised(kRegistryErrorKind, what + QStringLiteral("（") + r.message + QStringLiteral("）"));
}

QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool FileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

// The shipped copy: from "data" when it has it, else from the tool folder.
std::optional<QString> ChooseSource(const QString& toolFolder, const QString& dataFolder, bool dataExists,
                                    const QString& name)
{
    if (dataExists) {
        const QString inData = Join(dataFolder, name);
        if (FileExists(inData)) {
            return inData;
        }
    }
    const QString inTool = Join(toolFolder, name);
    return FileExists(inTool) ? std::optional<QString>(inTool) : std::nullopt;
}

// Opens the product-information key without creating it; the outcome of the
// run when it does not open.
std::optional<FixResult> OpenProductKey(const platform::Registry& registry, quint32 access, platform::RegistryKey* key)
{
    const platform::RegResult r = registry.OpenKey(kProductKey, access, key);
    if (r.status == platform::RegStatus::NotFound) {
        return Info(kNotInstalled);
    }
    if (!r) {
        return RegistryFailure(r);
    }
    return std::nullopt;
}

}  // namespace

FixSetup FixSetup::Defaults()
{
    return {platform::ProgramFolder(), platform::RegistryFilePath(), CurrentDate(), nullptr};
}

bool DetectWow64()
{
    return false;
}

FixResult ExecFixProcess(const FixSetup& setup)
{
    const quint32 wow = DetectWow64() ? platform::kKeyWow64_32Key : 0;

    // Both held to the end of the run: a program that starts meanwhile finds its mutex taken.
    NamedMutex tokendesk(platform::kTokendeskMutexName);
    if (tokendesk.State() == MutexState::Failed) {
        return {};
    }
    if (tokendesk.State() == MutexState::AlreadyExists) {
        return Error(kTokendeskRunning);
    }
    NamedMutex datashift(platform::kDatashiftMutexName);
    if (datashift.State() == MutexState::Failed) {
        return {};
    }
    if (datashift.State() == MutexState::AlreadyExists) {
        return Error(kDatashiftRunning);
    }

    const platform::Registry registry(setup.registryFile);
    QString installPath;
    {
        platform::RegistryKey key;
        if (std::optional<FixResult> failed = OpenProductKey(registry, platform::kKeyRead | wow, &key)) {
            return *failed;
        }
        installPath = key.ReadString(QStringLiteral("InstallPath")).value_or(QString());
        if (installPath.isEmpty()) {
            return Error(kBadInstallPath);
        }
    }

    const QString dataFolder = Join(setup.toolFolder, QStringLiteral("data"));
    const bool dataExists = QFileInfo(dataFolder).isDir();
    const std::optional<QString> srcT = ChooseSource(setup.toolFolder, dataFolder, dataExists, kTokendeskFile);
    if (!srcT) {
        return Error(kSourceMissing);
    }
    const std::optional<QString> srcD = ChooseSource(setup.toolFolder, dataFolder, dataExists, kDatashiftFile);
    if (!srcD) {
        return Error(kSourceMissing);
    }

    const QString tgtT = Join(installPath, kTokendeskFile);
    const QString tgtD = Join(installPath, kDatashiftFile);
    if (!FileExists(tgtT) || !FileExists(tgtD)) {
        return Error(kTargetMissing);
    }

    // Both comparisons before anything changes.
    QString error;
    std::optional<timespec> times[4];
    const QString* paths[4] = {&*srcT, &*srcD, &tgtT, &tgtD};
    for (int i = 0; i < 4; ++i) {
        times[i] = LastWriteTime(*paths[i], &error);
        if (!times[i]) {
            return Raised(kFileErrorKind, error);
        }
    }
    const bool newerT = IsLater(*times[0], *times[2]);
    const bool newerD = IsLater(*times[1], *times[3]);

    FileOps realFiles;
    FileOps& files = setup.files ? *setup.files : realFiles;
    const QString suffix = u'_' + setup.today.toString(QStringLiteral("yyyyMMdd"));
    const struct {
        bool newer;
        const QString& source;
        const QString& target;
    } replacements[] = {{newerT, *srcT, tgtT}, {newerD, *srcD, tgtD}};
    for (const auto& r : replacements) {
        if (!r.newer) {
            continue;
        }
        if (!FileExists(r.target)) {
            return Error(kSourceMissing);
        }
        if (!ReplaceWithBackup(files, r.source, r.target, FreeBackupName(r.target, suffix), &error)) {
            return Raised(kFileErrorKind, error);
        }
    }

    platform::RegistryKey key;
    if (std::optional<FixResult> failed = OpenProductKey(registry, platform::kKeyWrite | wow, &key)) {
        return *failed;
    }
    if (const platform::RegResult written =
            key.WriteString(QStringLiteral("Version"), QStringLiteral(KAV_VERSION_STRING));
        !written) {
        return RegistryFailure(written);
    }
    return Info(newerT || newerD ? kApplied : kUpToDate);
}

void ShowFixResult(const FixResult& result)
{
    if (result.message.isEmpty()) {
        return;
    }
    ShowMessageBox(kFixToolTitle, result.message, result.isError ? MsgIcon::Error : MsgIcon::Information, MsgOk);
}

int RepairkitMain(const FixSetup& setup)
{
    ShowFixResult(ExecFixProcess(setup));
    return 0;
}

}  // namespace kav::repairkit

#include "datashift/input_checks.h"

#include "core/text/blank_text.h"
#include "platform/instance_names.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kav::datashift {

namespace {

const QString kKeydeskKey = QStringLiteral("SOFTWARE\\Tavrenne\\Kav Keydesk");

InputCheck Refuse(const char16_t* message, InputField focus)
{
    return InputCheck{false, QString::fromUtf16(message), focus};
}

// The extension of the file name, from its last ".", as typed.
QString ExtensionOf(const QString& path)
{
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

bool HasFolderPart(const QString& path)
{
    return path.contains(u'/');
}

// An absolute path of at least a name and the extension.
bool MatchesPathForm(const QString& path, const QString& extension)
{
    const QRegularExpression form(QStringLiteral("\\A/(.+/)*([^/]+)\\%1\\z").arg(extension));
    return form.match(path).hasMatch();
}

QString BaseNameOf(const QString& path)
{
    const QString name = FileNameOf(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// The path's first folder ("/a" of "/a/b/c.kvdb").
QString DriveOf(const QString& path)
{
    const qsizetype slash = path.indexOf(u'/', 1);
    return slash < 0 ? QStringLiteral("/") : path.left(slash);
}

// Checks 7 to 10 of either target; only the folder message differs.
InputCheck CheckTargetForm(const QString& path, const char16_t* noFolder, InputField focus)
{
    if (ExtensionOf(path) != u".kvdb")
        return Refuse(u"DBファイルの末尾には拡張子“.kvdb”が必要です。", focus);
    if (!HasFolderPart(path))
        return Refuse(noFolder, focus);
    if (!MatchesPathForm(path, QStringLiteral(".kvdb")))
        return Refuse(u"DBファイルのパス形式が正しくありません。", focus);
    if (IsSpacesOnly(BaseNameOf(path)))
        return Refuse(u"DBファイル名にスペースのみの文字列を使用することはできません。", focus);
    return {};
}

InputCheck CheckNewTarget(const QString& path)
{
    constexpr auto focus = InputField::NewDbName;
    if (auto form = CheckTargetForm(path, u"移行先のDBファイルを作成するフォルダを指定してください。", focus); !form.ok)
        return form;
    if (QFileInfo::exists(path))
        return Refuse(u"指定されたDBファイルは既に存在します。", focus);
    const QString folder = FolderOf(path);
    if (!QFileInfo(folder).isDir()) {
        if (!QFileInfo(DriveOf(path)).isDir())
            return Refuse(u"DBファイルの移行先として指定されたドライブは存在しません。", focus);
        if (!QDir().mkpath(folder))
            return Refuse(
                u"DBファイルを作成するフォルダの生成に失敗しました。正しいフォルダ名が指定されているか確認してください"
                u"。",
                focus);
    }
    return {};
}

InputCheck CheckMergeTarget(const QString& path)
{
    constexpr auto focus = InputField::MergeDbName;
    if (auto form = CheckTargetForm(path, u"移行先のDBファイルが存在するフォルダを指定してください。", focus); !form.ok)
        return form;
    if (!QFileInfo(path).isFile())
        return Refuse(u"移行先となるDBファイルが存在しません。", focus);
    if (IsOpenInTokendesk(path))
        return Refuse(u"このDBファイルは現在Keydeskで開かれているため編集できません。", focus);
    return {};
}

}  // namespace

QString FolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool IsOpenInTokendesk(const QString& dbPath)
{
    if (platform::ProbeNamedMutex(platform::kTokendeskMutexName) != platform::MutexState::AlreadyExists)
        return false;
    platform::Registry registry;
    platform::RegistryKey keydesk;
    platform::RegistryKey options;
    if (!registry.OpenKey(kKeydeskKey, platform::kKeyRead, &keydesk).Ok() ||
        !keydesk.OpenSubKey(QStringLiteral("Options"), platform::kKeyRead, &options).Ok())
        return false;
    const auto open = options.ReadString(QStringLiteral("DBFile"));
    if (!open || open->isEmpty())
        return false;
    // The same file may be typed in many ways; compare what both resolve to.
    const QString mine = QFileInfo(dbPath).canonicalFilePath();
    const QString theirs = QFileInfo(*open).canonicalFilePath();
    return !mine.isEmpty() && mine == theirs;
}

InputCheck CheckInputData(const InputPaths& paths)
{
    constexpr auto focus = InputField::ReadDb;
    const QString& source = paths.readDb;
    if (source.isEmpty())
        return Refuse(u"移行元となるDB情報ファイルを指定してください。", focus);
    if (ExtensionOf(source) != u".csv")
        return Refuse(u"DB情報ファイルには“.csv”形式のファイルのみ指定可能です。", focus);
    if (!HasFolderPart(source))
        return Refuse(u"DB情報ファイルが存在するフォルダを指定してください。", focus);
    if (!MatchesPathForm(source, QStringLiteral(".csv")))
        return Refuse(u"DB情報ファイルのパス形式が正しくありません。", focus);
    if (!QFileInfo(source).isFile())
        return Refuse(u"指定されたDB情報ファイルが存在しません。", focus);

    const QString& target = paths.newDb ? paths.newDbName : paths.mergeDbName;
    if (target.isEmpty())
        return Refuse(u"データの移行先となるDBファイル名を指定してください。",
                      paths.newDb ? InputField::NewDbName : InputField::MergeDbName);
    return paths.newDb ? CheckNewTarget(target) : CheckMergeTarget(target);
}

}  // namespace kav::datashift

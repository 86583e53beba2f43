#include "app/property/property_rules.h"

#include "app/command_road.h"
#include "app/command_table.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>

namespace kav {

QString PropertyCaption(int command, bool remote, bool invalidate)
{
    switch (command) {
        case cmd::kUserNew:
            return QStringLiteral("新しいユーザー");
        case cmd::kUserUpdate:
            return QStringLiteral("更新");
        case cmd::kUserShow:
            return QStringLiteral("参照");
        case cmd::kUserCopy:
            return QStringLiteral("複製");
        case cmd::kKeyIssue:
            return remote ? QStringLiteral("リモート発行／更新／削除") : QStringLiteral("発行／更新／削除");
        case cmd::kKeyInvalidate:
            return invalidate ? QStringLiteral("無効化") : QStringLiteral("発行／更新／削除");
        case cmd::kKeyRead:
            return QStringLiteral("読み込み追加");
        case cmd::kWriteToKey:
            return QStringLiteral("書き出し発行");
        default:
            return QString();
    }
}

QString ExecButtonCaption(int command, bool remote, bool invalidate)
{
    if (remote) {
        return invalidate ? QStringLiteral("無効化(&E)") : QStringLiteral("リモート更新(&E)");
    }
    switch (command) {
        case cmd::kUserNew:
        case cmd::kUserCopy:
            return QStringLiteral("作成(&E)");
        case cmd::kUserUpdate:
            return QStringLiteral("更新(&E)");
        case cmd::kKeyRead:
            return QStringLiteral("登録(&E)");
        default:
            return QStringLiteral("実行(&E)");
    }
}

uint16_t TaskCodeForText(const QString& text, int command)
{
    if (text == kItemIssue) {
        return command == cmd::kKeyIssue || command == cmd::kWriteToKey ? kTaskIssue : uint16_t(command);
    }
    if (text == kItemUpdate) {
        return kTaskUpdate;
    }
    if (text == kItemDelete || text == kItemInvalidate) {
        return kTaskDelete;
    }
    return kTaskNothing;
}

TaskComboSetup TaskComboFor(int command, int areaState)
{
    const bool hasData = areaState != 0 && areaState != 6;
    const QStringList all{kItemNone, kItemIssue, kItemUpdate, kItemDelete};
    const QStringList issueOnly{kItemNone, kItemIssue};
    TaskComboSetup out;
    if (command == cmd::kUserCopy) {
        out.items = issueOnly;
        out.preselect = hasData;
    } else if (command == cmd::kKeyRead) {
        out.items = all;
        out.preselect = areaState >= 4;
    } else if (command == cmd::kWriteToKey) {
        out.items = issueOnly;
        out.issuedLabel = hasData;
        out.preselect = hasData;
    } else if (areaState >= 4) {
        out.issuedLabel = true;
        if (command == cmd::kUserShow) {
            out.items = all;
        } else if (command == cmd::kKeyInvalidate) {
            out.items = QStringList{kItemNone, kItemInvalidate};
        } else {
            out.items = QStringList{kItemNone, kItemUpdate, kItemDelete};
        }
    } else if (command != cmd::kUserShow) {
        out.items = issueOnly;
        out.preselect = areaState == 1 || areaState == 2;
    } else {
        out.items = all;
    }
    return out;
}

int BulkTaskIndex(int command, bool issued, int position, int bulk, bool issueTogether)
{
    if (bulk == 0) {
        return 0;
    }
    if (command == cmd::kKeyInvalidate) {
        return issued ? 1 : 0;
    }
    if (issued) {
        return bulk == 1 ? 0 : bulk - 1;
    }
    const bool keep = issueTogether || position == 1;
    if (bulk == 1) {
        return keep ? 1 : 0;
    }
    return keep ? position : 0;
}

namespace {

// The tasks that put new data into an area: the data commands' own codes and
// the card issues (a rewrite and a read-back among them).
bool IssuesData(uint16_t code)
{
    switch (code) {
        case cmd::kUserNew:
        case cmd::kUserUpdate:
        case cmd::kUserCopy:
        case kTaskIssue:
        case kTaskRead:
        case kTaskClear:
            return true;
        default:
            return false;
    }
}

}  // namespace

uint32_t TaskColorRgb(uint16_t code)
{
    if (code == kTaskDelete) {
        return 0xFFCCCC;
    }
    if (code == kTaskUpdate) {
        return 0xFFEECC;
    }
    return IssuesData(code) ? 0xCCEEFF : 0;
}

bool TaskOpensArea(uint16_t code, int area, int command, int areaState)
{
    if (code == kTaskUpdate) {
        return area != kAreaUArea;
    }
    if (code == kTaskIssue && command != cmd::kWriteToKey && (areaState == 4 || areaState == 5)) {
        return false;
    }
    return IssuesData(code);
}

int PwForceIndexFromSettings(const TKavSettingsBlock& settings)
{
    if (settings.ownerPwForce != 1) {
        return 0;
    }
    return settings.ownerPwForceNext != 1 ? 1 : 2;
}

bool ExtFunctionsValid(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        bool ok = false;
        if (i == 3) {
            ok = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        } else if (i == 4) {
            ok = c == u'0' || c == u'1' || c == u'9';
        } else {
            ok = c == u'0' || c == u'1';
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

GroupFuncFlags ParseGroupFunc(const QString& text)
{
    const auto at = [&text](int i) { return i < text.size() ? text[i] : QChar(); };
    GroupFuncFlags flags;
    flags.logoffLimit = at(0) == u'1';
    flags.keyLogoff = at(1) == u'1';
    flags.nextDelete = at(2) == u'1';
    if (!at(3).isNull()) {
        flags.policy = QString(at(3));
    }
    flags.priorityKey = at(4) == u'1' || at(4) == u'9';
    flags.notUseKeyWinUser = at(4) == u'9';
    flags.vemkaConfirmor = at(5) == u'1';
    flags.vemkaOnlyPass = at(6) == u'1';
    return flags;
}

QString GroupFuncText(const GroupFuncFlags& flags)
{
    const auto bit = [](bool on) { return on ? u'1' : u'0'; };
    QString text(7, u'0');
    text[0] = bit(flags.logoffLimit);
    text[1] = bit(flags.keyLogoff);
    text[2] = bit(flags.nextDelete);
    if (!flags.policy.isEmpty()) {
        text[3] = flags.policy[0];
    }
    if (flags.priorityKey) {
        text[4] = flags.notUseKeyWinUser ? u'9' : u'1';
    }
    text[5] = bit(flags.vemkaConfirmor);
    text[6] = bit(flags.vemkaOnlyPass);
    return text;
}

QString MergeGroupFunc(const QString& oldText, const QString& seven)
{
    return seven.left(7) + oldText.mid(7);
}

QString FileNameOfPath(const QString& path)
{
    qsizetype cut = -1;
    for (const QChar separator : {u'\\', u':', u'/'}) {
        cut = std::max(cut, path.lastIndexOf(separator));
    }
    return path.mid(cut + 1);
}

QString PwForceCaptionSuffix(int forceMode, const QString& changeDate)
{
    const QString none = QStringLiteral(" - パスワード強制変更を行わない");
    const QString force = QStringLiteral(" - パスワード強制変更を行う");
    const QString next = QStringLiteral(" - 次回ログオン時") + force;
    if (changeDate.isEmpty()) {
        switch (forceMode) {
            case 0:
                return none;
            case 1:
                return force;
            case 2:
                return next;
            default:
                return QString();
        }
    }
    QDate date;
    const QByteArray bytes = changeDate.toLatin1();
    if (!YmdBufToDate(date, std::span<const char>(bytes.constData(), size_t(bytes.size())))) {
        return QString();
    }
    if (changeDate == u"20000101") {
        return next;
    }
    return changeDate == u"29991231" ? none : force;
}

int FixedGroupIndex(const QStringList& items, const QString& group)
{
    const QString key = FoldLatin(group);
    for (int i = 0; i < items.size(); ++i) {
        if (FoldLatin(items[i]) == key) {
            return i;
        }
    }
    return -1;
}

AreaFileCheck CheckAreaDataFile(const QString& path, const QStringList& excludedNames)
{
    AreaFileCheck out;
    if (!QFileInfo(path).isFile()) {
        out.missing = true;
        return out;
    }
    QFile file;
    if (platform::OpenRegularFile(path, file) != platform::RegularFile::Opened) {
        out.message = QStringLiteral("ファイルの読み込みに失敗しました。");
        return out;
    }
    const QByteArray head = file.read(1329);
    if (head.size() < 1329) {
        out.message = QStringLiteral("ファイルのデータが足りません。");
        return out;
    }
    const QString name = AnsiBufToStr(kCodePageAnsi, std::span<const char>(head.constData(), 16)).trimmed();
    if (name.isEmpty()) {
        out.message = QStringLiteral("ファイルにエリア名称が設定されていません。");
        return out;
    }
    const QString lower = name.toLower();
    for (const QString& excluded : excludedNames) {
        // An empty item would match every name.
        if (!excluded.isEmpty() && lower.startsWith(excluded.toLower())) {
            out.excluded = true;
        }
    }
    return out;
}

}  // namespace kav

#include "app/users/export_csv.h"

#include "core/db/kav_sqlite.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/text/csv_file.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_user_query.h"
#include "platform/whole_file.h"

#include <cstring>

namespace kav {

namespace {

// A file that takes the chosen name only when Commit succeeds.
class ExportFile {
public:
    explicit ExportFile(const QString& path) : m_file(path) { (void)m_file.Open(); }
    void AddLine(const QStringList& items)
    {
        QByteArray bytes = EncodeLineLossy(JoinCsvItems(items));
        bytes += "\r\n";
        m_file.Write(bytes);
    }
    bool Commit(QString& sErr)
    {
        if (m_file.Commit())
            return true;
        sErr = QStringLiteral("ファイルの書き込みに失敗しました。\r\n\r\n") + m_file.Path();
        return false;
    }

private:
    platform::WholeFileWriter m_file;
};

QString Decimal(int value)
{
    return QString::number(value);
}

bool AreaWritten(const TKavAreaSlot& slot, bool allAreas)
{
    return slot.status == 4 || slot.status == 5 || (allAreas && (slot.status == 1 || slot.status == 2));
}

void AddStdItems(QStringList& items, const TKavUserRecords& rows, int n, bool allAreas)
{
    const TKavAreaSlot& slot = rows.user.areas[n];
    const bool hasId = slot.auto_ != 0;
    if (!AreaWritten(slot, allAreas)) {
        items << QString() << QString() << QString() << QString() << QString() << (hasId ? QStringLiteral("0") : QString());
        return;
    }
    const TKavStdRow& row = rows.std[n];
    items << AnsiField(rows.names[n].areaname) << AnsiField(rows.names[n].subcode) << AnsiField(row.operator_id)
          << AnsiField(row.invalid_date)
          << QString::fromLatin1(row.std_data.sharedKeys,
                                 qsizetype(strnlen(row.std_data.sharedKeys, sizeof row.std_data.sharedKeys)))
          << (hasId ? Decimal(row.std_data.personalKeys) : QString());
}

void AddLogonItems(QStringList& items, const TKavUserRecords& rows, bool allAreas)
{
    const TKavAreaSlot& slot = rows.user.areas[kAreaLogon];
    const bool written = AreaWritten(slot, allAreas);
    const bool hasId = slot.auto_ != 0;
    // A filtered-out area is written from a cleared row.
    const TKavLogonRow row = written ? rows.logon : TKavLogonRow{};
    const QString group = AnsiField(row.group);
    const qsizetype first = group.indexOf(u';');
    const qsizetype last = group.lastIndexOf(u';');
    items << AnsiField(row.username) << AnsiField(row.fullname) << AnsiField(row.comment) << AnsiField(row.alias)
          << AnsiField(row.invalid_date) << AnsiField(row.extcode) << AnsiField(row.domain)
          << (first < 0 ? group : group.left(first))
          // The stored functions whole: a merge of this line must store what is stored here.
          << (QStringLiteral(";") + (last < 0 ? QString() : group.mid(last + 1)));
    for (int bit : {1, 2, 4})
        items << (written ? ((row.function & bit) ? QStringLiteral("1") : QStringLiteral("0")) : QString());
    items << (hasId ? (row.logon_data.windowsPasswordAuto == 1 ? QStringLiteral("0") : QStringLiteral("1")) : QString())
          << QString()  // the Windows password is never exported
          << (hasId ? Decimal(row.logon_data.ownerPwForce) : QString());
}

// Item numbers of the merge line whose values are stored in UTF-16 and so
// may hold what code page 932 cannot: the files of the user area and the
// extension areas, and the remark.
constexpr int kUAreaItem = 41;
constexpr int kRemarkItem = 46;

QString WideItemName(int item)
{
    if (item == kUAreaItem)
        return QStringLiteral("ユーザーエリアのファイル名");
    if (item == kRemarkItem)
        return QStringLiteral("備考");
    return QStringLiteral("拡張エリア%1のファイル名").arg(item - kUAreaItem);
}

}  // namespace

QString ExportRefusal(const QStringList& items)
{
    for (const int item : {kUAreaItem, kUAreaItem + 1, kUAreaItem + 2, kUAreaItem + 3, kRemarkItem}) {
        if (item < items.size() && !EncodeCodePage(items[item], kCodePageAnsi))
            return UnicodeCharMessage(WideItemName(item)) + QStringLiteral("\r\n\r\nKavユーザー名 : ") + items.value(1);
    }
    return {};
}

std::optional<QStringList> MergeLineItems(const TKavUserRecords& rows, bool allAreas)
{
    const TKavUserRow& user = rows.user;
    if ((user.key_status == key_state::kPending || user.key_status == key_state::kPendingUpdate ||
         user.key_status == key_state::kPendingOnEmpty) &&
        user.issue_status != issue_state::kPending)
        return std::nullopt;
    QStringList items;
    items.reserve(47);
    items << AnsiField(user.serialno) << AnsiField(user.kav_username);
    for (int n = 0; n < kStdAreaCount; ++n) AddStdItems(items, rows, n, allAreas);
    AddLogonItems(items, rows, allAreas);
    if (AreaWritten(user.areas[kAreaUArea], allAreas)) {
        const QString path = WideField(rows.uarea.uarea_data.accountFile);
        items << (path.isEmpty() ? QStringLiteral("1") : path);
    } else {
        items << QString();
    }
    for (int n = 0; n < kExtAreaCount; ++n)
        items << (AreaWritten(user.areas[kAreaExt1 + n], allAreas) ? WideField(rows.ext[n].filename) : QString());
    items << Decimal(user.user_data.fingerprint) << WideField(user.user_data.remark);
    return items;
}

bool ExportCsvFile(int16_t code, const QString& path, const ExportProgress& progress, QString& sErr)
{
    ExportFile file(path);
    TKavUserRow filter;
    filter.key_status = int16_t(code == cmd::kCsvIssued ? kListIssuedUsers : kListAllUsers);
    gUserIssueStatus = issue_state::kAny;
    int lines = 0;
    TKavResult result;
    QString dbMessage;
    QString refusal;
    // The export reads every user's rows once: its pages need not stay cached.
    const ScopedSqliteMemoryLimit memory;
    const int rc = QueryUserList(
        filter,
        [&](const TKavUserRecords& rows) {
            if (const auto items = MergeLineItems(rows, code == cmd::kCsvAll)) {
                // A value the file cannot hold is not written changed: the export stops.
                refusal = ExportRefusal(*items);
                if (!refusal.isEmpty())
                    return false;
                file.AddLine(*items);
                if (progress)
                    progress(++lines);
            }
            return true;
        },
        result, dbMessage);
    if (rc != kDbOk && rc != kDbNoData) {
        GetDBResultText(rc, Hex4(result.Code), dbMessage, sErr);
        return false;  // the file is dropped unwritten
    }
    if (!refusal.isEmpty()) {
        sErr = refusal;
        return false;  // the file is dropped unwritten
    }
    return file.Commit(sErr);
}

QStringList ListLineItems(const TDataListItem& item)
{
    const QString& updated = item.texts[ColDataDateTime];
    QStringList items;
    items << item.texts[ColUserName] << updated.mid(0, 10) << updated.mid(11, 8);
    for (int column = ColKeyStatus; column < kUserListColumnCount; ++column) items << item.texts[size_t(column)];
    return items;
}

bool ExportListCsv(const TUserDataList& list, const QString& path, const ExportProgress& progress, QString& sErr)
{
    ExportFile file(path);
    for (int i = 0; i < list.Count(); ++i) {
        file.AddLine(ListLineItems(list.Get(i)));
        if (progress)
            progress(i + 1);
    }
    return file.Commit(sErr);
}

QString WithCsvExtension(const QString& path)
{
    return WithExtension(path, QStringLiteral(".csv"));
}

}  // namespace kav

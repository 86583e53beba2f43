#include "bulk/import_lines.h"

#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/csv_line.h"

namespace kav {

namespace {

bool ParseLine(ImportContext& context, QStringView line, bool merge, QString& sErr)
{
    BeginImportLine(context);
    gWinPassNoUpdate = false;
    gUserIssueStatus = issue_state::kNone;
    const QStringList items = SplitCsvLine(line);
    if (items.size() != (merge ? kMergeLineItemCount : kImportLineItemCount)) {
        sErr = QStringLiteral("項目数が正しくありません。");
        return false;
    }
    // Item numbers below are those of the import line; the merge line has
    // the serial number in front of them.
    const int shift = merge ? 1 : 0;
    const auto at = [&](int i) -> const QString& { return items[i + shift]; };
    if (!SetImportUserBase(context, at(0), sErr))
        return false;
    if (merge && !SetImportSerial(context, items[0], sErr))
        return false;
    for (int n = 1; n <= kStdAreaCount; ++n)
        if (!SetImportStd(context, n, items.mid(1 + 6 * (n - 1) + shift, kImportStdItemCount), sErr))
            return false;
    if (!SetImportLogon(context, items.mid(25 + shift, kImportLogonItemCount), sErr) ||
        !SetImportUArea(context, at(40), sErr))
        return false;
    for (int n = 1; n <= kExtAreaCount; ++n)
        if (!SetImportExt(context, n, at(40 + n), sErr))
            return false;
    if (!SetImportFingerprint(context, at(44), sErr) || !SetImportRemark(context, at(45), sErr))
        return false;
    if (merge && gUserRow.key_status != key_state::kNone) {
        bool anyArea = false;
        for (int i : {1, 7, 13, 19, 25, 40, 41, 42, 43})
            anyArea = anyArea || !TrimCsvItem(at(i)).isEmpty();
        gUserIssueStatus = anyArea ? issue_state::kIssued : issue_state::kNone;
        if (!anyArea)
            gUserRow.key_status = key_state::kNone;
    }
    return true;
}

}  // namespace

bool ParseImportLine(ImportContext& context, QStringView line, QString& sErr)
{
    return ParseLine(context, line, false, sErr);
}

bool ParseMergeLine(ImportContext& context, QStringView line, QString& sErr)
{
    return ParseLine(context, line, true, sErr);
}

}  // namespace kav

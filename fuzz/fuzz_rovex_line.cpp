// One line of the CSV list for remote update files: split by commas alone
// (blanks belong to the items), then checked item by item into the current
// user's rows, in issue and in update mode (which also reads items 47-50).

#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/csv_line.h"
#include "fuzz/import_fixture.h"
#include "remote/rovex_rules.h"

#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kav;

QTemporaryDir* gFolder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzz::SetUpImportFixture(gFolder) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = fuzz::InputLineText(data, size);
    const QStringList items = SplitCsvLineStrict(line);
    // Commas alone separate: a line without quotes has one item more than
    // commas (an empty line none), and the items' texts are never longer
    // than the line.
    qsizetype length = 0;
    for (const QString& item : items) {
        length += item.size();
    }
    if (length > line.size() ||
        (!line.contains(u'|') && items.size() != (line.isEmpty() ? 0 : line.count(u',') + 1))) {
        __builtin_trap();
    }
    for (const RovexMode mode : {RovexMode::Issue, RovexMode::Update}) {
        CommandCode = cmd::kRemoteCsvIssue;
        RovexPass pass = MakeRovexPass(mode, false, false, QDir(gFolder->path()).filePath("list.csv"));
        pass.context.today = QDate(2026, 3, 1);
        QString userName;
        QString message;
        const bool ok = ParseRovexLine(pass, line, userName, message);
        // A refused line always says why; an accepted one has all its items,
        // its user name and a serial number of 16 bytes in code page 932 (a
        // double-byte character counts twice), and is remembered so that the
        // same name is refused next.
        if (!ok && message.isEmpty()) {
            __builtin_trap();
        }
        if (ok) {
            if (items.size() != kRovexLineItemCount || userName.isEmpty() ||
                qstrnlen(gUserRow.serialno, sizeof gUserRow.serialno) != 16 || !pass.names.contains(userName)) {
                __builtin_trap();
            }
            if (ParseRovexLine(pass, line, userName, message) || message.isEmpty()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}

// One line of an import file and of a merge file through every item check:
// split, checked group by group, and put into the current user's rows. The
// area-name catalogue is in memory and no database is open, so a line that
// would add a name is refused at that point like any other.

#include "bulk/import_lines.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/csv_line.h"
#include "fuzz/import_fixture.h"

#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kav;

QTemporaryDir* gFolder = nullptr;

ImportContext Context(int16_t code)
{
    ImportContext context;
    context.code = code;
    context.today = QDate(2026, 3, 1);
    context.baseFolder = gFolder->path();
    context.userNames.Add(QStringLiteral("taken"));
    context.serials.Add(QStringLiteral("0123456789ABCDEF"));
    context.subcodes.Add(QStringLiteral("SC1"));
    context.subcodes.Add(QStringLiteral("SC2"));
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzz::SetUpImportFixture(gFolder) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = fuzz::InputLineText(data, size);
    const qsizetype itemCount = SplitCsvLine(line).size();
    for (const int16_t code : {int16_t(206), int16_t(208)}) {
        CommandCode = code;
        ImportContext context = Context(code);
        QString message;
        const bool merge = code == 208;
        const bool ok = merge ? ParseMergeLine(context, line, message) : ParseImportLine(context, line, message);
        // A refused line always says why; an accepted one has all its items
        // and a user name in its row.
        if (!ok && message.isEmpty()) {
            __builtin_trap();
        }
        if (ok && (itemCount != (merge ? kMergeLineItemCount : kImportLineItemCount) ||
                   AnsiField(gUserRow.kav_username).isEmpty())) {
            __builtin_trap();
        }
        // The masked items always run to the end of the line and take in
        // every item a shift can move the password into.
        const PasswordItemLayout layout = merge ? kMergePasswordItems : kImportPasswordItems;
        const int first = FirstMaskedItem(line, layout);
        if ((first != 0 && first != layout.nameItems) || (itemCount <= layout.firstPassword && first != 0)) {
            __builtin_trap();
        }
    }
    return 0;
}

// Command 210: remote update files for the users of a CSV list.
#include "app/ui/main_window/main_window.h"

#include "core/state/named_codes.h"
#include "remote/ui/rovex_form.h"

namespace kav {

void TFormStavoMain::MR_RovexImportClick()
{
    (void)RunCommandRoad(cmd::kRemoteCsvIssue, [this] {
        // The dialog lives for this command only; the main list is refreshed after it.
        TFormRovex form(this);
        form.exec();
    });
}

}  // namespace kav

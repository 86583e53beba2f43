/*
 * Opens the area name dialog from the property dialog and keeps the four name combos on their
 * choices while the list behind them changes. The ids of the chosen names are taken first; once
 * the edit is accepted, the combos are filled anew and the ids are turned back into positions in
 * gAreaNameList.
 */
#include "app/property/area_name_rules.h"
#include "app/ui/property/area_name_form.h"
#include "app/ui/property/property_form.h"
#include "core/ui_qt/message_owner.h"
#include "core/users/kav_area_catalogue.h"
#include "ui_property_form.h"

#include <QComboBox>

namespace kav {

void TFormProperty::Btn_StdAreaNameClick()
{
    const std::array<QComboBox*, 4> combos{m_ui->Comb_StdArea1, m_ui->Comb_StdArea2, m_ui->Comb_StdArea3,
                                           m_ui->Comb_StdArea4};
    // The names are found again by id: the dialog may add names before them
    // or delete them.
    std::vector<int32_t> ids;
    for (const QComboBox* combo : combos) {
        int32_t id = 0;
        if (combo->currentIndex() > 0) {
            QString subcode;
            int index = 0;
            FindAreaName(combo->currentText(), id, subcode, index);
        }
        // A combo with no choice adds 0, which keeps ids and combos index for index.
        ids.push_back(id);
    }
    if (m_areaNameForm == nullptr) {
        m_areaNameForm = new TFormAreaName(this);
    }
    CentreOnScreen(m_areaNameForm);
    const int result = m_areaNameForm->exec();
    SetMessageOwner(this);
    if (result != QDialog::Accepted) {
        return;
    }
    FillAreaNames();
    const std::vector<int> positions = AreaNamePositions(gAreaNameList, ids);
    for (std::size_t n = 0; n < combos.size(); ++n) {
        combos[n]->setCurrentIndex(positions[n]);
    }
}

}  // namespace kav

#include "core/ui_qt/message_owner.h"

#include <QWidget>

#include "core/state/kav_global.h"

namespace kav {

void SetMessageOwner(QWidget* form)
{
    SetActiveForm(form, form ? static_cast<quintptr>(form->internalWinId()) : 0);
}

QWidget* MessageOwner()
{
    return qobject_cast<QWidget*>(gActiveForm.data());
}

}  // namespace kav

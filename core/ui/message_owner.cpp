#include "core/ui/message_owner.h"

#include <QPointer>
#include <QWidget>

namespace kav {
namespace {
QPointer<QWidget> gOwner;
}

void SetMessageOwner(QWidget* form)
{
    gOwner = form;
}

QWidget* MessageOwner()
{
    return gOwner.data();
}

}  // namespace kav

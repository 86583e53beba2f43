#pragma once
// The UI service of the running programs: real Qt dialogs.

#include "core/ui/kav_ui.h"

namespace kav {

class QtUiService : public UiService {
public:
    MsgButton ShowMessage(const MessageRequest& request) override;
    QString ChooseFile(const FileRequest& request) override;
    bool OpenFolder(const QString& folder) override;
    bool StartDetached(const QString& program, const QStringList& arguments) override;
};

}  // namespace kav

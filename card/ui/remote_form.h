#pragma once
// The remote parameters dialog: before a remote update file is written, the
// remote update key, the execution password, the start date and the valid
// days. Created once and kept until exit; opened only through StartRemoteForm.
//
// Public for every remote-capable dialog (the property dialog, the password
// change): StartRemoteForm and FormRemote stay as they are.

#include "card/remote_file/kav_remote_params.h"
#include "core/ui_qt/kav_dialog.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class TFormRemote;
}

namespace kav {

class TFormRemote : public KavDialog {
    Q_OBJECT
public:
    explicit TFormRemote(QWidget* parent = nullptr);
    ~TFormRemote() override;

    // remoteId: the user's card serial (empty without a card), in a 17-byte
    // buffer; on OK it holds the user's remote id (the given one or the one
    // deciphered from the typed key) and gRemoteKey, gRemotePassword,
    // gRemoteStartDate and gRemoteDays are filled. False with the error text
    // ("中止しました。" on cancel) otherwise.
    [[nodiscard]] bool StartRemoteForm(char (&remoteId)[17], QString& error);

    // The checks of the OK button; false with the message. The values they
    // accept reach the global buffers only when the dialog closes with OK.
    [[nodiscard]] bool InputCheck(QString& error);

    // "Today" for the date rules; tests set it.
    void SetToday(std::function<QDate()> today) { m_today = std::move(today); }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Btn_OKClick();

    const std::unique_ptr<Ui::TFormRemote> m_ui;
    std::function<QDate()> m_today;
    AcceptedRemoteParams m_params;
    char m_remoteId[17] = {};
    bool m_idGiven = false;
};

// The form kept from its first use to exit.
TFormRemote* FormRemote();
// StartRemoteForm of that form.
[[nodiscard]] bool StartRemoteForm(char (&remoteId)[17], QString& error);

}  // namespace kav

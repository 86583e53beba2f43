#pragma once
// The outcome of a card run after an area failed, area by area: written
// ("成功"), failed with its message ("失敗") or not attempted ("中止").
// Each showing rebuilds the list from the run and rolls back the user row's
// slots of the areas that did not reach the card.

#include <functional>
#include <memory>

#include "card/driver/kav_result_rows.h"
#include "core/ui_qt/kav_dialog.h"

namespace Ui {
class TFormResult;
}

namespace kav {

class TFormResult : public KavDialog {
    Q_OBJECT
public:
    explicit TFormResult(QWidget* parent = nullptr);
    ~TFormResult() override;

    // Where a showing takes its rows from (and where the roll-back happens):
    // the run's globals unless a test hands in its own.
    using Source = std::function<ResultFill()>;
    void SetSource(Source source);

    // Puts the rows into the list.
    void ShowRows(const ResultFill& fill);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Btn_CloseClick();

    const std::unique_ptr<Ui::TFormResult> m_ui;
    Source m_source;
};

// The program's result dialog from start-up to exit: while the object lives,
// the driver's ShowResultDialog shows its form modally, with the wait form put
// aside while it is up. The program makes one at start-up.
class ResultDialogInstallation {
public:
    ResultDialogInstallation();
    ~ResultDialogInstallation();
    ResultDialogInstallation(const ResultDialogInstallation&) = delete;
    ResultDialogInstallation& operator=(const ResultDialogInstallation&) = delete;

    TFormResult& Form() { return *m_form; }

private:
    const std::unique_ptr<TFormResult> m_form;
};

}  // namespace kav

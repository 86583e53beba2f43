#pragma once
// The small modeless form that tells the administrator what a long run is
// doing, placed over the form in front.

#include <QWidget>

class QLabel;

namespace kav {

class TFormWait : public QWidget {
    Q_OBJECT
public:
    TFormWait();
    ~TFormWait() override;

    void SetText(const QString& text);
    [[nodiscard]] QString Text() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_panel;  // Pan_Wait
};

// The wait form while one is up, else none.
extern TFormWait* FormWait;
// Set while a wait form opened by ShowWaitForm is up.
extern bool gWaitShown;

// Creates and shows the wait form with the text.
void ShowWaitForm(const QString& text);
// Changes the text of the wait form when one is up.
void SetWaitFormText(const QString& text);
// Closes the wait form opened by ShowWaitForm; does nothing when none is up.
void CloseWaitForm();

}  // namespace kav

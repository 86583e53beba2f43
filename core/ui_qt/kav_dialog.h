#pragma once
// What every dialog of the programs shares: it registers itself as the owner
// of message boxes when shown, Escape and closing give Cancel, its edit boxes
// take the focus colour while they hold the focus, and it opens large enough
// to show all of its controls.

#include <QColor>
#include <QDialog>

namespace kav {

// Background of an edit box while it has the focus.
inline const QColor kFocusColour{245, 255, 250};

// Gives one edit box the focus colour while it holds the focus and the
// button-face colour while it is disabled.
void InstallEditFocusColour(QWidget* edit);
// The same for every edit box (line, text and spin-box edits) inside root.
void InstallEditFocusColours(QWidget* root);

// Makes a window at least as large as its contents want (its size hint, with
// its lists' columns fitted) and at most as large as its screen's work area.
void FitToScreen(QWidget* window);
// Moves a dialog so that it is centred over the window of its parent and
// inside that window's screen, even when it is larger than the window.
void CentreOverOwner(QWidget* dialog);
// Sizes a dialog as FitToScreen does and centres it on its screen's work area.
void CentreOnScreen(QWidget* dialog);

class KavDialog : public QDialog {
    Q_OBJECT
public:
    explicit KavDialog(QWidget* parent = nullptr);

    // Any result other than OK ends the dialog as Cancel.
    void done(int result) override;
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    // What the dialog fills in and resets each time it opens. Qt sends show
    // events also when the window is restored from minimised, which must keep
    // what was typed: this runs at the first show event of an opening only.
    virtual void Opened() {}

private:
    bool m_opening = false;
};

}  // namespace kav

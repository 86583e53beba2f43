#pragma once
// The main window's edit: input limits counted in display units (a
// full-width character counts 2), pasted and typed text filtered by the rules
// of edit_rules.h.

#include "app/edit_rules.h"

#include <QLineEdit>

namespace kav {

class KavEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit KavEdit(QWidget* parent = nullptr);

    // The limit in units (QLineEdit's own maxLength stays a character limit).
    int UnitLimit() const { return m_unitLimit; }
    void SetUnitLimit(int units) { m_unitLimit = units; }
    // The typing limit in characters, which never cuts a value the program
    // sets (core/ui_qt/typing_limit.h). These hide QLineEdit's members of the
    // same names, so that the limits of .ui files and every value set through
    // a KavEdit follow that rule.
    void setMaxLength(int chars);
    [[nodiscard]] int maxLength() const;
    void setText(const QString& text);

    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    void SetInputMethodDisabled(bool disabled);
    // A secret field (the Windows password): cut and copy hand nothing to the
    // clipboard, and no change can be undone, so that nothing typed there can
    // be brought back.
    void SetSecret(bool secret);
    // The whole text of a field that shows it shortened at its start ("…"
    // and its end): a copy takes the selected part of the whole text, the
    // "…" standing for the part not shown.
    void SetWholeText(const QString& whole);
    // What a copy hands to the clipboard: the selected text, of the whole text.
    [[nodiscard]] QString CopiedText() const;
    // Pastes the given text as a paste from the clipboard would.
    void PasteText(const QString& text, bool hasText = true);

    EditState State() const;

    // The caret of a read-only edit (the status bar's path field) is drawn
    // while the edit has the focus, unless it is hidden.
    bool CaretHidden() const { return m_caretHidden; }
    void SetCaretHidden(bool hidden);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SecretCut();
    void CopySelection();
    void ForgetUndo();

    int m_unitLimit = 0;
    int m_tag = 0;
    bool m_inputMethodDisabled = false;
    bool m_caretHidden = false;
    bool m_secret = false;
    QString m_wholeText;
};

}  // namespace kav

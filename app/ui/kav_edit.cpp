#include "app/ui/kav_edit.h"

#include "core/result/kav_message_box.h"
#include "core/ui/kav_ui.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

namespace kav {
KavEdit::KavEdit(QWidget* parent) : QLineEdit(parent) {}

void KavEdit::SetInputMethodDisabled(bool disabled)
{
    m_inputMethodDisabled = disabled;
    setAttribute(Qt::WA_InputMethodEnabled, !disabled);
}

EditState KavEdit::State() const
{
    EditState state;
    state.text = text();
    if (hasSelectedText()) {
        state.selectionStart = selectionStart();
        state.selectionLength = static_cast<int>(selectedText().size());
    } else {
        state.selectionStart = cursorPosition();
    }
    state.maxLength = m_unitLimit;
    state.tag = m_tag;
    state.inputMethodDisabled = m_inputMethodDisabled;
    return state;
}

void KavEdit::PasteText(const QString& text, bool hasText)
{
    const PasteOutcome outcome = PasteIntoEdit(State(), hasText, text);
    switch (outcome.kind) {
        case PasteOutcome::Nothing:
            break;
        case PasteOutcome::Refused:
            ShowMessageBox(QString::fromLatin1(kKeydeskTitle), outcome.message, MsgIcon::Error);
            break;
        case PasteOutcome::Insert:
            insert(outcome.text);  // replaces the selection, undoable
            break;
    }
}

void KavEdit::SetCaretHidden(bool hidden)
{
    if (m_caretHidden != hidden) {
        m_caretHidden = hidden;
        update();
    }
}

void KavEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // QLineEdit draws no caret in a read-only edit; this one shows where the
    // caret is unless the window keeps it hidden.
    if (isReadOnly() && hasFocus() && !m_caretHidden) {
        QPainter painter(this);
        const QRect caret = cursorRect();
        painter.fillRect(QRect(caret.center().x(), caret.top(), 1, caret.height()), palette().text());
    }
}

void KavEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        PasteText(data ? data->text() : QString(), data && data->hasText());
        event->accept();
        return;
    }
    if (isReadOnly() || event->text().isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QList<uint> chars = event->text().toUcs4();
    for (uint ch : chars) {
        if (!AcceptTypedChar(State(), ch)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void KavEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text is committed like typed characters, within the limit.
    const QString commit = event->commitString();
    if (!commit.isEmpty() && m_unitLimit > 0) {
        const PasteOutcome fit = PasteIntoEdit(State(), true, commit);
        QInputMethodEvent trimmed(event->preeditString(), event->attributes());
        trimmed.setCommitString(fit.kind == PasteOutcome::Insert ? fit.text : QString(), event->replacementStart(),
                                event->replacementLength());
        QLineEdit::inputMethodEvent(&trimmed);
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

}  // namespace kav

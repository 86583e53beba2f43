#include "app/ui/kav_edit.h"

#include "core/result/kav_message_box.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/typing_limit.h"

#include <QApplication>
#include <QClipboard>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

namespace kav {
namespace {

// Whether an action is the item of QLineEdit's own menu with Qt's text
// (such as "&Copy"): its text before the shortcut, as Qt's translation
// writes it. This Qt names none of those items.
bool IsLineEditItem(const QAction* action, const char* qtText)
{
    return action->text().section(u'\t', 0, 0) == QCoreApplication::translate("QLineEdit", qtText);
}

}  // namespace

KavEdit::KavEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_secret) {
            ForgetUndo();
        }
    });
}

void KavEdit::setMaxLength(int chars)
{
    SetTypingLimit(this, chars);
}

int KavEdit::maxLength() const
{
    return TypingLimit(this);
}

void KavEdit::setText(const QString& text)
{
    ShowStoredText(this, text);
}

void KavEdit::SetSecret(bool secret)
{
    m_secret = secret;
}

void KavEdit::ForgetUndo()
{
    // Setting the text clears QLineEdit's undo history; caret and text stay.
    const int caret = cursorPosition();
    setText(text());
    setCursorPosition(caret);
}

void KavEdit::SecretCut()
{
    QApplication::clipboard()->clear();
    if (isReadOnly()) {
        return;
    }
    // The selection goes, or without one the character before the caret.
    if (hasSelectedText()) {
        del();
    } else {
        backspace();
    }
}

void KavEdit::SetWholeText(const QString& whole)
{
    m_wholeText = whole;
}

QString KavEdit::CopiedText() const
{
    const QString shown = text();
    const QChar ellipsis(0x2026);
    if (!hasSelectedText() || !shown.startsWith(ellipsis) || !m_wholeText.endsWith(QStringView(shown).mid(1))) {
        return selectedText();
    }
    // The shown text is "…" and the end of the whole text: its characters
    // after the "…" map onto that end, and the "…" onto the part not shown.
    const qsizetype hidden = m_wholeText.size() - (shown.size() - 1);
    const qsizetype start = selectionStart();
    const qsizetype end = selectionEnd();
    const qsizetype from = start == 0 ? 0 : start - 1 + hidden;
    const qsizetype to = end - 1 + hidden;
    return m_wholeText.mid(from, to - from);
}

void KavEdit::CopySelection()
{
    if (m_secret) {
        QApplication::clipboard()->clear();
    } else if (m_wholeText.isEmpty()) {
        copy();
    } else if (hasSelectedText()) {
        QApplication::clipboard()->setText(CopiedText());
    }
}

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
    // The unit limit where one is set, else the field's own maximum length.
    state.maxLength = m_unitLimit > 0 ? m_unitLimit : maxLength();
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
    if (m_secret) {
        if (event->matches(QKeySequence::Cut)) {
            SecretCut();
            event->accept();
            return;
        }
    }
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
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

void KavEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu's paste goes through the same filter as Ctrl+V, a secret
    // field's cut as its key does, and the copy as Ctrl+C.
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        if (IsLineEditItem(action, "&Paste")) {
            action->disconnect();
            connect(action, &QAction::triggered, this, [this] {
                const QMimeData* data = QApplication::clipboard()->mimeData();
                PasteText(data ? data->text() : QString(), data && data->hasText());
            });
        } else if (m_secret && IsLineEditItem(action, "Cu&t")) {
            action->disconnect();
            connect(action, &QAction::triggered, this, &KavEdit::SecretCut);
        } else if (IsLineEditItem(action, "&Copy")) {
            action->disconnect();
            connect(action, &QAction::triggered, this, &KavEdit::CopySelection);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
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

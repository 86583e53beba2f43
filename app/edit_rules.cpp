/*
 * Decides what may be pasted or typed into an edit whose limit is counted in units: two for a wide
 * character and one for a narrow one, or one per character in file-path fields. FreeUnits supplies
 * the remaining room to both PasteIntoEdit and AcceptTypedChar. The edit itself is not changed
 * here; the caller applies the result.
 */
#include "app/edit_rules.h"

#include "core/text/norlo_utils.h"

#include <QList>
#include <algorithm>

namespace kav {

int CharUnits(char32_t ch)
{
    // The edits use a double-byte font: ambiguous-width characters are wide.
    return IsFullWidthCodePoint(ch, true) ? 2 : 1;
}

int TextUnits(const QString& text)
{
    int units = 0;
    // Counting by code point keeps a surrogate pair from being counted as two characters.
    for (char32_t ch : text.toUcs4()) {
        units += CharUnits(ch);
    }
    return units;
}

namespace {

// Units of a character in the edit: file-path fields count characters.
int EditUnits(const EditState& edit, char32_t ch)
{
    return edit.tag == kEditTagCharCount ? 1 : CharUnits(ch);
}

int EditTextUnits(const EditState& edit, const QString& text)
{
    return edit.tag == kEditTagCharCount ? CharLength(text) : TextUnits(text);
}

}  // namespace

int FreeUnits(const EditState& edit)
{
    const QString selected = edit.text.mid(edit.selectionStart, edit.selectionLength);
    const int units = EditTextUnits(edit, edit.text);
    // A stored value longer than the limit is kept, not grown: typing may
    // replace what is selected but not add to it.
    return std::max(edit.maxLength, units) - units + EditTextUnits(edit, selected);
}

PasteOutcome PasteIntoEdit(const EditState& edit, bool clipboardHasText, const QString& clipboard)
{
    PasteOutcome out;
    if (!clipboardHasText) {
        return out;
    }
    if (edit.selectionLength == 0 && CharLength(edit.text) == edit.maxLength) {
        return out;
    }
    if (clipboard.contains(QStringLiteral("\r\n"))) {
        return out;
    }
    if (edit.tag == kEditTagHalfWidthOnly) {
        // One bad character refuses the whole paste. Width is tested first so that full-width text
        // gets its own message; half-width kana is narrow and gets the second one.
        for (char32_t ch : clipboard.toUcs4()) {
            if (CharUnits(ch) == 2) {
                out.kind = PasteOutcome::Refused;
                out.message = QStringLiteral("全角文字は使用できません。");
                return out;
            }
            if (ch < 0x20 || ch > 0x7E) {
                out.kind = PasteOutcome::Refused;
                out.message = QStringLiteral("使用できない文字が含まれています。");
                return out;
            }
        }
        out.kind = PasteOutcome::Insert;
        out.text = clipboard;
        return out;
    }
    const int initialFree = FreeUnits(edit);
    int free = initialFree;
    int taken = 0;
    QString text;
    for (char32_t ch : clipboard.toUcs4()) {
        if (taken >= initialFree) {
            break;
        }
        const int units = EditUnits(edit, ch);
        // The first character that does not fit ends the paste. With 3 units free, "あいA" inserts
        // only "あ": "い" needs 2 of the 1 left, and "A" is not tried.
        if (free < units) {
            break;
        }
        free -= units;
        ++taken;
        text += QString::fromUcs4(&ch, 1);
    }
    if (taken > 0) {
        out.kind = PasteOutcome::Insert;
        out.text = text;
    }
    return out;
}

bool AcceptTypedChar(const EditState& edit, char32_t ch)
{
    if (edit.inputMethodDisabled || edit.maxLength == 0) {
        return true;
    }
    const int free = FreeUnits(edit);
    if (EditUnits(edit, ch) == 2) {
        return free >= 2;
    }
    // Control codes such as backspace (0x08) lie outside these ranges and are accepted, so a full
    // field can still be edited.
    const bool halfWidth = (ch >= 0x20 && ch <= 0xFF) || ch == 0x203E || (ch >= 0xFF61 && ch <= 0xFFEE);
    if (halfWidth) {
        return free > 0;
    }
    return true;
}

}  // namespace kav

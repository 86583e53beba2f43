/*
 * Checks how typed and pasted text is held to an edit's limit, without any window. Edit builds the
 * state of a field (text, limit, tag, selection), and the rules are called on that state directly.
 * Room is counted in units, two for a full-width character, and a selection counts as free because
 * the new text replaces it. The tag changes which rules apply.
 */
#include "app/edit_rules.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

EditState Edit(const QString& text, int maxLength, int tag = 0, int selStart = -1, int selLength = 0)
{
    EditState e;
    e.text = text;
    e.maxLength = maxLength;
    e.tag = tag;
    // A negative start puts the caret at the end of the text, so a test that selects from the
    // beginning must pass 0.
    e.selectionStart = selStart < 0 ? static_cast<int>(text.size()) : selStart;
    e.selectionLength = selLength;
    e.inputMethodDisabled = tag == kEditTagHalfWidthOnly;
    return e;
}

TEST(EditRules, UnitsCountFullWidthAndAmbiguousAsTwo)
{
    EXPECT_EQ(TextUnits("abc"), 3);
    EXPECT_EQ(TextUnits("山田"), 4);
    EXPECT_EQ(TextUnits("ｱｲ"), 2);          // half-width katakana
    EXPECT_EQ(TextUnits("°"), 2);           // ambiguous width counts wide
    EXPECT_EQ(TextUnits("\U00020B9F"), 2);  // one character from a surrogate pair
    // The text takes 7 units and the selected 山田 gives 4 back, which leaves 17 free.
    EXPECT_EQ(FreeUnits(Edit("山田abc", 20, 0, 0, 2)), 20 - 7 + 4);
}

TEST(EditRules, PasteIntoTheUserNameEdit)
{
    // A paste is cut at the last character that fits whole. With all 20 units used and "ab"
    // selected, 2 are free, so 漢 goes in and 字 is dropped. Text with a line break is not cut at
    // the break: nothing is inserted.
    struct Case {
        const char* before;
        int selStart;
        int selLength;
        const char* clipboard;
        PasteOutcome::Kind kind;
        const char* pasted;
    } cases[] = {
        // 14 units used, nothing selected: three of five full-width characters fit.
        {"abcdefghijklmn", -1, 0, "一二三四五", PasteOutcome::Insert, "一二三"},
        {"abcdefghijklmnopqrs", -1, 0, "漢x", PasteOutcome::Nothing, ""},  // 1 unit free, first does not fit
        {"abcdefghijklmnopqrs", -1, 0, "xy", PasteOutcome::Insert, "x"},
        {"abcdefghijklmnopqrst", -1, 0, "x", PasteOutcome::Nothing, ""},     // full, nothing selected
        {"abcdefghijklmnopqrst", 0, 2, "漢字", PasteOutcome::Insert, "漢"},  // selection is replaced
        {"", -1, 0, "two\r\nlines", PasteOutcome::Nothing, ""},
        {"", -1, 0, "ab", PasteOutcome::Insert, "ab"},
    };
    for (const Case& c : cases) {
        const PasteOutcome out = PasteIntoEdit(Edit(QString::fromUtf8(c.before), 20, 0, c.selStart, c.selLength), true,
                                               QString::fromUtf8(c.clipboard));
        EXPECT_EQ(out.kind, c.kind) << c.before << " + " << c.clipboard;
        EXPECT_EQ(out.text, QString::fromUtf8(c.pasted)) << c.before << " + " << c.clipboard;
    }
    EXPECT_EQ(PasteIntoEdit(Edit("", 20), false, "ab").kind, PasteOutcome::Nothing);
}

TEST(EditRules, PasteIntoTheSerialEdit)
{
    // One full-width character refuses the whole paste with a message, where the user name edit
    // would insert the part that fits.
    const PasteOutcome fullWidth = PasteIntoEdit(Edit("", 16, kEditTagHalfWidthOnly), true, "12３4");
    EXPECT_EQ(fullWidth.kind, PasteOutcome::Refused);
    EXPECT_EQ(fullWidth.message, "全角文字は使用できません。");
    const PasteOutcome control = PasteIntoEdit(Edit("", 16, kEditTagHalfWidthOnly), true, "12\t4");
    EXPECT_EQ(control.kind, PasteOutcome::Refused);
    EXPECT_EQ(control.message, "使用できない文字が含まれています。");
    const PasteOutcome ok = PasteIntoEdit(Edit("", 16, kEditTagHalfWidthOnly), true, "00AB-cd12");
    EXPECT_EQ(ok.kind, PasteOutcome::Insert);
    EXPECT_EQ(ok.text, "00AB-cd12");
    // Empty text is not refused here; it counts as an insert of nothing.
    EXPECT_EQ(PasteIntoEdit(Edit("", 16, kEditTagHalfWidthOnly), true, "").kind, PasteOutcome::Insert);
}

TEST(EditRules, TypedCharactersWithinTheLimit)
{
    // One unit is free, so the two units of 漢 do not fit but x does. Backspace must pass at any
    // length, or a full field could not be corrected.
    const EditState nineteen = Edit("abcdefghijklmnopqrs", 20);
    EXPECT_FALSE(AcceptTypedChar(nineteen, U'漢'));
    EXPECT_TRUE(AcceptTypedChar(nineteen, U'x'));
    EXPECT_TRUE(AcceptTypedChar(nineteen, U'\b'));
    const EditState full = Edit("abcdefghijklmnopqrst", 20);
    EXPECT_FALSE(AcceptTypedChar(full, U'x'));
    EXPECT_FALSE(AcceptTypedChar(full, U'ｱ'));       // half-width form
    EXPECT_FALSE(AcceptTypedChar(full, U'\u203E'));  // overline
    EXPECT_TRUE(AcceptTypedChar(full, U'\b'));
    EXPECT_TRUE(AcceptTypedChar(full, U'\r'));
    // The text is already longer than the limit of 16, yet x passes: for this tag the typing rule
    // does not apply the limit.
    EXPECT_TRUE(AcceptTypedChar(Edit("abcdefghijklmnopqrst", 16, kEditTagHalfWidthOnly), U'x'));
    // A limit of 0 means no limit.
    EXPECT_TRUE(AcceptTypedChar(Edit("", 0), U'漢'));
    // A stored text past the limit does not grow; a selection is still replaced by as much.
    const QString past = QStringLiteral("abcdefghijklmnopqrstuvwxy");
    // The text has 25 units. With its last letter selected, x replaces one unit by one and passes,
    // while 漢 would need two. With the last two selected, a paste has room for 漢 only.
    EXPECT_FALSE(AcceptTypedChar(Edit(past, 20), U'x'));
    EXPECT_FALSE(AcceptTypedChar(Edit(past, 20, kEditTagCharCount), U'x'));
    EXPECT_TRUE(AcceptTypedChar(Edit(past, 20, 0, 24, 1), U'x'));
    EXPECT_FALSE(AcceptTypedChar(Edit(past, 20, 0, 24, 1), U'漢'));
    EXPECT_EQ(PasteIntoEdit(Edit(past, 20, 0, 23, 2), true, "漢字").text, "漢");
}

}  // namespace
}  // namespace kav

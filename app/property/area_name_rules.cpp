/*
 * Checks an area name and an optional subcode, words the results of catalogue changes and finds
 * names again after the catalogue has changed. CheckAreaNameInput goes in stages: the characters
 * of the name with at most one question, then the subcode, and last the conversion into the byte
 * fields of the row. The first failure ends it and names the edit to focus.
 */
#include "app/property/area_name_rules.h"

#include "core/result/kav_message.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_area_catalogue.h"

#include <QHash>

namespace kav {
namespace {

// Characters a key-name file's name cannot hold.
const QString kFileNameChars = QStringLiteral("\\/:,;*?\"<>|");

AreaNameCheck Fail(const QString& message, const char* focus)
{
    return {false, message, QString::fromLatin1(focus)};
}

}  // namespace

QString AreaNameFileCharQuestion()
{
    QString text = QStringLiteral("エリア名称に ");
    // The list shown is built from kFileNameChars, so the question and the check cannot drift
    // apart.
    for (const QChar c : kFileNameChars) {
        text += c;
        text += u' ';
    }
    return text + QStringLiteral(
                      "のいずれかが含まれているため\r\n[ キー名称ファイル ] が作成できなくなります。\r\n\r\n"
                      "それでもよろしいですか？");
}

// row is reset only after the text checks, so an earlier failure leaves its old content and a
// failed conversion can leave it half filled. Use it only when ok is true.
AreaNameCheck CheckAreaNameInput(QString& name, QString& subcode, bool useSubcode,
                                 const std::function<bool(const QString&)>& confirm, TKavAreaNameRow& row)
{
    name = name.trimmed();
    if (name.isEmpty()) {
        return Fail(QStringLiteral("エリア名称を入力してください。"), "Ed_AreaName");
    }
    bool asked = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Only half-width characters are examined: the full-width form of a slash or an apostrophe
        // passes both tests below.
        if (!HasNoFullWidthChar(QStringView(name).mid(i, 1), 1)) {
            continue;
        }
        const QChar c = name.at(i);
        // An apostrophe cannot be accepted by confirming, unlike the characters below. The scan
        // goes left to right, so "a?b'" first asks about the question mark and is then still
        // refused.
        if (c == u'\'') {
            return Fail(QStringLiteral("エリア名称に ' を含める事はできません。"), "Ed_AreaName");
        }
        // One question for the name, however many such characters it holds.
        if (kFileNameChars.contains(c) && !asked) {
            asked = true;
            if (!confirm(AreaNameFileCharQuestion())) {
                return Fail(QString(), "Ed_AreaName");
            }
        }
    }
    if (useSubcode) {
        subcode = subcode.trimmed();
        if (subcode.isEmpty()) {
            return Fail(QStringLiteral("サブコードを入力してください。"), "Ed_SubCode");
        }
        if (!HasNoFullWidthChar(subcode, static_cast<int>(subcode.size()))) {
            return Fail(QStringLiteral("全角文字は使用できません。"), "Ed_SubCode");
        }
    }
    row = TKavAreaNameRow{};
    // The encoded bytes are not used further. This step separates two causes: a character outside
    // the code page is reported here, so a failure of the copy below is reported as a name that is
    // too long. Eight full-width characters make 16 bytes and fit; nine make 18 and do not.
    const std::optional<QByteArray> nameBytes = EncodeCodePage(name, kCodePageAnsi);
    if (!nameBytes) {
        return Fail(UnicodeCharMessage(QStringLiteral("エリア名称")), "Ed_AreaName");
    }
    // The catalogue's field holds 16 bytes: a longer name is refused, never cut.
    if (!StrToAnsiBuf(kCodePageAnsi, row.areaname, name)) {
        return Fail(QStringLiteral("エリア名称は全角８文字（半角１６文字）以内で入力してください。"), "Ed_AreaName");
    }
    if (useSubcode && !StrToAnsiBuf(kCodePageAnsi, row.subcode, subcode)) {
        return Fail(UnicodeCharMessage(QStringLiteral("サブコード")), "Ed_SubCode");
    }
    return {};
}

QString AreaNameResultText(int result, const QString& dbMessage)
{
    switch (result) {
        case kDbOk:
            return {};
        case kDbAlreadyRegistered:
            return QStringLiteral("入力されたエリア名称は既に登録されています。");
        case kDbNoData:
            return QStringLiteral("選択されたエリア名称は登録されていません。");
        case kDbAreaNameInUse:
            return QStringLiteral("選択されたエリア名称は発行データとして利用されているため、削除できません。");
        case kDbSubcodeInUse:
            return QStringLiteral("入力されたサブコードは既に他のエリアで使用されています。");
        // Codes without a wording of their own get the general database text; only here does
        // dbMessage play a part.
        default: {
            QString text;
            GetDBResultText(result, QString(), dbMessage, text);
            return text;
        }
    }
}

// The ids go into a hash first, so the catalogue is walked once however many ids are asked for.
std::vector<int> AreaNamePositions(const AreaNameCatalogue& catalogue, const std::vector<int32_t>& ids)
{
    QHash<int32_t, int> wanted;
    for (const int32_t id : ids) {
        if (id != 0) {
            // The 0 means "not found yet" and simply remains as the answer for an id that has left
            // the catalogue.
            wanted.insert(id, 0);
        }
    }
    for (int i = 0; i < catalogue.Count(); ++i) {
        const auto found = wanted.find(catalogue.Row(i).areaname_auto);
        // Testing for 0 keeps the first position if an id should occur twice in the catalogue.
        if (found != wanted.end() && found.value() == 0) {
            found.value() = i + 1;
        }
    }
    std::vector<int> positions;
    positions.reserve(ids.size());
    // Going through ids again keeps their order and repeats, which the hash loses. With catalogue
    // ids 7, 9, 4, asking for 4, 0, 5, 4 gives 3, 0, 0, 3.
    for (const int32_t id : ids) {
        positions.push_back(id != 0 ? wanted.value(id, 0) : 0);
    }
    return positions;
}

}  // namespace kav

/*
 * Turns failure codes of the QDV, the card library, the program's own checks and the database into
 * Japanese text. GetErrorMessage chooses a family routine by kind and passes it the location as
 * hexadecimal text; that routine finds the wording in a constant table, or takes a general
 * sentence for an unlisted code, and has FormatErrorNumber add the closing line. QDV and check
 * codes are looked up by reading their hexadecimal digits as a decimal number, while card codes
 * are looked up by value. GetDBResultText is a separate entry for database results and joins the
 * QDV route for one of them.
 */
#include "core/result/kav_message.h"

#include <algorithm>
#include <iterator>

namespace kav {

namespace {

struct CodeText {
    std::uint32_t code;
    const char* text;  // UTF-8
};

constexpr CodeText kQdvMessages[] = {
    {1, "A鍵がありません。"},
    {2, "B鍵がありません。"},
    {3, "パスワードが初期化されていません。"},
    {8, "RS-232Cオープンエラーです。"},
    {9, "QDVタイムアウトです。"},
    {10, "オペレータテーブルオーバーフローです。"},
    {11, "B管理者IDが重複しています。"},
    {14, "該当するB管理者IDがありません。"},
    {15, "パスワードが正しくありません。"},
    {16, "このパスワードは無効です。"},
    {20, "端末登録の権限がありません。"},
    {30, "ランク指定エラーです。"},
    {80, "入力間違いです。"},
    {98, "マスターキーが未設定です。"},
};
constexpr char kQdvFallback[] = "販売店へご連絡ください。";

// Card library statuses that are shown under another code.
struct StatusShownAs {
    std::uint32_t status;
    std::uint32_t shown;
};
// Several statuses may share one shown code: 0x1001, 0x2015 and 0x21F7 all appear as 0x9910. Each
// shown code needs a row in kIcMessages, or the user gets the fallback sentence.
constexpr StatusShownAs kIcStatusMap[] = {
    {0x1001, 0x9910}, {0x2015, 0x9910}, {0x21F7, 0x9910}, {0x1400, 0x9930}, {0x1402, 0x1010}, {0x2010, 0x9999},
    {0x2020, 0x9999}, {0x20FB, 0x9920}, {0x21FB, 0x9920}, {0x6982, 0x3000}, {0x6983, 0x2099}, {0x6984, 0x2099},
};

constexpr CodeText kIcMessages[] = {
    {0x0100, "他のアプリケーションがDLLを使用中です。"},
    {0x1010, "認証キーがオープンされていません。"},
    {0x1020, "認証キーがクローズされていません。"},
    {0x2000, "パスワードエラーです。"},
    {0x2030, "必要なファイルが破壊されています。"},
    {0x2099, "パスワードカウントエラーです。"},
    {0x3000, "暗号化キーの変更権がありません。"},
    {0x5010, "暗号ファイルオープンエラーです。"},
    {0x5020, "暗号ファイルリードエラーです。"},
    {0x5030, "暗号ファイルライトエラーです。"},
    {0x5040, "暗号ファイルの削除に失敗しました。"},
    {0x5510, "平文ファイルオープンエラーです。"},
    {0x5515, "平文ファイルへのアクセスが拒否されました。"},
    {0x5520, "平文ファイルリードエラーです。"},
    {0x5530, "平文ファイルライトエラーです。"},
    {0x5540, "平文ファイルの削除に失敗しました。"},
    {0x5550, "平文ファイル名と暗号ファイル名が同じです。"},
    {0x6010, "キー検証値エラーです。"},
    {0x6020, "ファイル検証値エラーです。"},
    {0x6030, "デジタル署名エラーです。"},
    {0x6080, "暗号ファイルを暗号化しようとしました。"},
    {0x6090, "暗号ファイルではありません。"},
    {0x6300, "パスワードエラーです。"},
    {0x63C0, "パスワードエラーにより認証キーがロックされました。"},
    {0x63C1, "パスワードエラーにより認証キーがロックされました。"},
    {0x63C2, "パスワードが正しくありません。あと一回で指紋機能がロックされます。"},
    {0x6510, "指定エリアが未設定です。"},
    {0x8000, "フォーマットエラーです。"},
    {0x8099, "その他のエラー(現在未使用)です。"},
    {0x9910, "認証キー抜き差しエラーです。"},
    {0x9920, "認証キーが存在しません。"},
    {0x9930, "リーダー・ライターが存在しません。"},
    {0x9999, "その他の認証キーエラー(現在未使用)です。"},
};
// 0x63C3..0x63CF: a wrong password with (code & 0xF) - 1 tries left.
constexpr char kIcTriesLeft[] = "パスワードが正しくありません。\r\n\r\n(残回数＝%1回)";
constexpr char kErrorFallback[] = "エラーです。";

constexpr CodeText kCheckMessages[] = {
    {1, "QDVのB鍵がありません。"},
    {2, nullptr},  // built with the B-administrator ID prefix
    {51, "指定されたエリア名称と認証キーのエリア名称が一致しません。"},
    {52, "指定されたエリアは発行済みです。"},
    {53, "指定されたエリアは違うQDVで発行されています。"},
    {54, "指定されたエリアは発行されていません。"},
    {2001, "ログオンエリアが発行されていません。"},
    {2002, "ログオンエリアのバージョンが一致しないため読み込めません。"},
    {8001, "QDVのB管理者IDの長さが不正です。"},
    {8051, "発行者パスワードの長さが不正です。"},
    {8052, "所有者パスワードの長さが不正です。"},
    {8053, "新発行者パスワードの長さが不正です。"},
    {8054, "新所有者パスワードの長さが不正です。"},
    {8055, "標準エリアのオペレータIDが設定されていません。"},
    {8056, "エリア名称が設定されていません。"},
    {8057, "サブコードが不正です。"},
    {8058, "拡張コードが不正です。"},
    {8059, "所有者パスワード変更フラグが不正です。"},
    {8060, "キー名称が不正です。"},
};

// Returns a pointer into the constant table, or null when no row has the code. Taking the array by
// reference keeps its size, which std::end needs.
template <std::size_t N>
const CodeText* FindCode(const CodeText (&table)[N], std::uint32_t code)
{
    const auto it =
        std::find_if(std::begin(table), std::end(table), [code](const CodeText& e) { return e.code == code; });
    return it == std::end(table) ? nullptr : it;
}

template <std::size_t N>
QString LookUp(const CodeText (&table)[N], std::uint32_t code, const char* fallback)
{
    const CodeText* entry = FindCode(table, code);
    // A row without text is treated like a missing row, so a null pointer never reaches fromUtf8.
    return QString::fromUtf8(entry != nullptr && entry->text != nullptr ? entry->text : fallback);
}

// A decimal reading of a code text; 0 when it is not a number.
std::uint32_t DecimalOrZero(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    // The tables searched with this number have no row 0, so an unreadable text such as "0f" ends
    // in the fallback message.
    return ok ? value : 0;
}

// Characters 3 to 6 of a status text: the last two digits of a four-digit one.
QString QdvCodeDigits(const QString& statusText)
{
    // "0015" gives "15", which is both the key for the table and the code shown. A text of two
    // characters or fewer gives an empty string and so the fallback message.
    return statusText.mid(2, 4);
}

}  // namespace

QString Hex4(std::uint32_t value)
{
    // The width is a minimum: 2 becomes "0002", while a larger value such as 0x10203 keeps all its
    // digits as "10203".
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString KindFamily(std::uint32_t kind)
{
    switch (kind) {
        case kKindQdv:
            return QStringLiteral("KV");
        case kKindCard:
            return QStringLiteral("IC");
        case kKindCheck:
            return QStringLiteral("CH");
        case kKindSystem:
            return QStringLiteral("SYSTEM");
        case kKindPcsc:
            return QStringLiteral("PC/SC");
        default:
            // An unknown kind still shows its number, so the error line stays traceable.
            return Hex4(kind);
    }
}

void FormatErrorNumber(const QString& family, const QString& codeText, const QString& locationText, QString& message)
{
    // Appends only, so the caller must have put the message text in place first. Joining with +
    // also keeps a "%1" inside the arguments from being taken as a placeholder.
    message += QStringLiteral("\r\n\r\n") + QString::fromUtf8("エラー番号 [ ") + family + QStringLiteral(" : ") +
               codeText + QStringLiteral(" : ") + locationText + QStringLiteral(" ]");
}

void GetQdvErrorText(const QString& statusText, const QString& locationText, QString& message)
{
    message = LookUp(kQdvMessages, DecimalOrZero(statusText), kQdvFallback);
    FormatErrorNumber(KindFamily(kKindQdv), statusText, locationText, message);
}

void GetIcErrorText(std::uint32_t code, const QString& locationText, QString& message)
{
    std::uint32_t shown = code;
    // Compares with the original code, not with `shown`, so a status is translated once and never
    // chained through a second row.
    for (const StatusShownAs& entry : kIcStatusMap) {
        if (entry.status == code) {
            shown = entry.shown;
        }
    }
    // 0x63C3 reports 2 tries left and 0x63CF reports 14. 0x63C0 to 0x63C2 stay outside this range
    // because they have their own sentences in the table.
    if (shown >= 0x63C3 && shown <= 0x63CF) {
        message = QString::fromUtf8(kIcTriesLeft).arg((shown & 0xF) - 1);
    } else {
        message = LookUp(kIcMessages, shown, kErrorFallback);
    }
    // The line carries the translated code, so status 0x6982 is reported as 3000.
    FormatErrorNumber(KindFamily(kKindCard), Hex4(shown), locationText, message);
}

void GetCheckErrorText(const QString& codeText, const QString& locationText, QString& message)
{
    const std::uint32_t code = DecimalOrZero(codeText);
    // Handled before the lookup because this sentence contains the ID prefix; its table row has no
    // text and would give the fallback.
    if (code == 2) {
        message = QString::fromUtf8("QDVのB管理者IDが\"%1\"ではありません。").arg(QLatin1String(kBAdminIdPrefix));
    } else {
        message = LookUp(kCheckMessages, code, kErrorFallback);
    }
    FormatErrorNumber(KindFamily(kKindCheck), codeText, locationText, message);
}

void GetErrorMessage(std::uint32_t kind, std::uint32_t code, std::uint32_t location, QString& message)
{
    switch (kind) {
        case kKindNone:
            return;
        case kKindQdv:
            // Code 0x0015 becomes "0015", then "15", and finds row 15, the wrong-password message.
            GetQdvErrorText(QdvCodeDigits(Hex4(code)), Hex4(location), message);
            return;
        case kKindCard:
            GetIcErrorText(code, Hex4(location), message);
            return;
        case kKindCheck:
            // All four digits are kept here, so code 0x8051 is read as decimal 8051 and matches
            // that row.
            GetCheckErrorText(Hex4(code), Hex4(location), message);
            return;
        default:
            // Kinds without a table of their own, such as kKindPcsc and kKindSystem, share this
            // sentence; the family name in the error line tells them apart.
            message = QString::fromUtf8("その他のエラーです。");
            FormatErrorNumber(KindFamily(kind), Hex4(code), Hex4(location), message);
            return;
    }
}

void GetErrorMessage(const TKavResult& result, QString& message)
{
    GetErrorMessage(result.Kind, result.Code, result.Location, message);
}

void GetDBResultText(int result, const QString& qdvStatusText, const QString& dbMessage, QString& message)
{
    switch (result) {
        case kDbOk:
            return;
        case kDbQdvFailed:
            // A database result has no location of its own, so "0" fills that place in the error
            // line.
            GetQdvErrorText(QdvCodeDigits(qdvStatusText), QStringLiteral("0"), message);
            return;
        case kDbOtherQdv:
            message = QString::fromUtf8("発行QDVが違います。");
            return;
        case kDbAlreadyRegistered:
            message = QString::fromUtf8("既に登録されています。");
            return;
        case kDbNoData:
            message = QString::fromUtf8("対象データがデータベースに存在しません。");
            return;
        default:
            // Covers kDbFailed, kDbAreaNameInUse, kDbSubcodeInUse and unknown codes; the caller's
            // text is shown unchanged, without an error-number line.
            message = dbMessage;
            return;
    }
}

}  // namespace kav

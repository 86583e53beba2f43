#include "app/user_name_rules.h"

#include "core/text/code_page.h"
#include "core/text/kav_text.h"

namespace kav {

bool HasRefusedUserNameChar(const QString& name)
{
    static const QString kRefused = QStringLiteral("\\/:,;*?\"<>|");
    for (const QChar c : name) {
        if (kRefused.contains(c)) {
            return true;
        }
    }
    return false;
}

UserNameCheck CheckNewUserNameText(const QString& name, const QString& fieldName)
{
    if (name.isEmpty()) {
        return {false, QStringLiteral("Kavユーザー名を入力してください。")};
    }
    if (HasRefusedUserNameChar(name)) {
        return {false, QStringLiteral("Kavユーザー名に \\ / : , ; * ? \" < > | を含める事はできません。")};
    }
    const std::optional<QByteArray> bytes = EncodeCodePage(name, kCodePageAnsi);
    if (!bytes) {
        return {false, UnicodeCharMessage(fieldName)};
    }
    if (bytes->size() > 20) {
        return {false, QStringLiteral("Kavユーザー名は全角１０文字（半角２０文字）以内で入力してください。")};
    }
    return {};
}

}  // namespace kav

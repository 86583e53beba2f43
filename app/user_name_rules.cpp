#include "app/user_name_rules.h"

#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/text/name_chars.h"

namespace kav {

UserNameCheck CheckNewUserNameText(const QString& name, const QString& fieldName)
{
    if (name.isEmpty()) {
        return {false, QStringLiteral("Kavユーザー名を入力してください。")};
    }
    if (HasRefusedNameChar(name)) {
        return {false, RefusedNameCharMessage(QStringLiteral("Kavユーザー名"))};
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

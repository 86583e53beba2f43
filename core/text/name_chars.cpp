#include "core/text/name_chars.h"

#include <algorithm>

namespace kav {

bool HasRefusedNameChar(QStringView text)
{
    static const QString kRefused = QStringLiteral("\\/:,;*?\"<>|");
    return std::any_of(text.begin(), text.end(), [](QChar c) { return kRefused.contains(c); });
}

QString RefusedNameCharMessage(const QString& what)
{
    return what + QStringLiteral("に \\ / : , ; * ? \" < > | を含める事はできません。");
}

}  // namespace kav

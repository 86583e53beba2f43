#include "core/log/kav_log_text.h"

#include "core/text/code_page.h"
#include "platform/whole_file.h"

namespace kav {

QByteArray AnsiTextWithReplacement(const QString& text)
{
    if (const std::optional<QByteArray> whole = EncodeCodePage(text, kCodePageAnsi)) {
        return *whole;
    }
    // Character by character, so that only what is outside the code page is replaced.
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const std::optional<QByteArray> one = EncodeCodePage(QStringView(text).mid(i, length), kCodePageAnsi);
        bytes += one ? *one : QByteArray("?");
        i += length - 1;
    }
    return bytes;
}

bool AppendToFile(const QString& path, const QByteArray& bytes)
{
    return platform::AppendRecordToFile(path, bytes);
}

}  // namespace kav

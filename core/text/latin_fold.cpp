#include "core/text/latin_fold.h"

namespace kav {

namespace {

char16_t FoldUnit(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
}

}  // namespace

QString FoldLatinCase(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) folded[i] = QChar(FoldUnit(text[i].unicode()));
    return folded;
}

bool EqualsFoldingLatinCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (FoldUnit(a[i].unicode()) != FoldUnit(b[i].unicode()))
            return false;
    return true;
}

}  // namespace kav

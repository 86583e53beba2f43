#include "core/ui_qt/typing_limit.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

namespace kav {
namespace {

// Qt's own maximum length of a field without a limit.
constexpr int kNoLimit = 32767;

// The limit as the edit's validator: it refuses an edit that makes the text
// longer than the limit and longer than the text before it. QLineEdit's
// maximum length is kept at the larger of the limit and the shown value, so
// that it cuts pastes as before without cutting the value.
class TypingLimitValidator : public QValidator {
public:
    TypingLimitValidator(QLineEdit* edit, int chars) : QValidator(edit), m_limit(chars), m_before(edit->text().size())
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_before = text.size(); });
    }
    int Limit() const { return m_limit; }
    void SetLimit(int chars) { m_limit = chars; }
    // The text about to be shown counts as the text before the next edit.
    void Expect(qsizetype length) { m_before = length; }

    State validate(QString& input, int& pos) const override
    {
        (void)pos;
        return m_limit <= 0 || input.size() <= m_limit || input.size() <= m_before ? Acceptable : Invalid;
    }

private:
    int m_limit;
    qsizetype m_before;
};

TypingLimitValidator* LimitOf(const QLineEdit* edit)
{
    return dynamic_cast<TypingLimitValidator*>(const_cast<QValidator*>(edit->validator()));
}

int QtLength(int limit, qsizetype shown)
{
    return limit <= 0 ? kNoLimit : int(std::min<qsizetype>(kNoLimit, std::max<qsizetype>(limit, shown)));
}

}  // namespace

void SetTypingLimit(QLineEdit* edit, int chars)
{
    TypingLimitValidator* limit = LimitOf(edit);
    if (limit == nullptr) {
        limit = new TypingLimitValidator(edit, chars);
        edit->setValidator(limit);
    }
    limit->SetLimit(chars);
    edit->setMaxLength(QtLength(chars, edit->text().size()));
}

int TypingLimit(const QLineEdit* edit)
{
    const TypingLimitValidator* limit = LimitOf(edit);
    return limit != nullptr ? limit->Limit() : edit->maxLength();
}

void ShowStoredText(QLineEdit* edit, const QString& text)
{
    TypingLimitValidator* limit = LimitOf(edit);
    if (limit == nullptr) {
        edit->setText(text);
        return;
    }
    // Raised before the text is set (QLineEdit cuts both the old and the new
    // text to its maximum length), lowered to what the new text needs after.
    edit->setMaxLength(QtLength(limit->Limit(), std::max(text.size(), edit->text().size())));
    limit->Expect(text.size());
    edit->setText(text);
    edit->setMaxLength(QtLength(limit->Limit(), text.size()));
}

}  // namespace kav

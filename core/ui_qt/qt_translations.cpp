#include "core/ui_qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kav {
namespace {

// The type names that the file dialogs show for folders and drives: Qt's
// Japanese catalogue has them only under the name they had before Qt 6.
class FileTypeNames : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) {
            return {};
        }
        static const struct {
            const char* source;
            const char* japanese;
        } kNames[] = {{"Folder", "フォルダー"}, {"Drive", "ドライブ"}, {"Shortcut", "ショートカット"}, {"Unknown", "不明"}};
        for (const auto& name : kNames) {
            if (qstrcmp(sourceText, name.source) == 0) {
                return QString::fromUtf8(name.japanese);
            }
        }
        return {};
    }
};

}  // namespace

QTranslator* InstallQtTranslations(QCoreApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    // "qtbase" holds the widgets' texts; "qt" is the meta catalogue that
    // pulls it in, for installations that ship only that one.
    for (const char* catalogue : {"qtbase", "qt"}) {
        if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QString::fromLatin1(catalogue),
                             QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return translator;
        }
    }
    delete translator;
    return nullptr;
}

void UseJapanese(QCoreApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    (void)InstallQtTranslations(app);
    QCoreApplication::installTranslator(new FileTypeNames(&app));
}

}  // namespace kav

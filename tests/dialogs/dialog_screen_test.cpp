// Every dialog of tokendesk, datashift and repairkit as the administrator sees
// it at its first showing on a screen of 1280x1024, with rows as a site has
// them: it opens at least as large as its contents want and inside the
// screen, no label shows a stray "&", no label, button or field is cut, every
// list column holds its caption and its texts (or a cut cell shows its whole
// text as tooltip), and dates read the Japanese way. tokendesk's dialogs are
// opened through the main window's menu items, as the administrator opens them.
#include "app/ui/main_window/main_window.h"
#include "app/ui/user_list_view.h"
#include "app/users/user_list_data.h"
#include "card/records/kav_card_progress.h"
#include "card/ui/card_progress_form.h"
#include "card/ui/remote_form.h"
#include "card/ui/startup_form.h"
#include "core/binding/kav_first.h"
#include "core/current_user/kav_current_user.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/list_columns.h"
#include "core/ui_qt/qt_translations.h"
#include "core/ui_qt/qt_ui_service.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "datashift/ui/converter_login.h"
#include "datashift/ui/dti_main_form.h"
#include "remote/remote_check.h"
#include "remote/remote_settings.h"
#include "remote/remote_status_file.h"
#include "remote/ui/remote_check_form.h"
#include "devices/kav_sim_control.h"
#include "repairkit/form_chg_main.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace kav {
namespace {

// The screen of the test: the offscreen platform with one 1280x1024 screen,
// set before the application object exists. A run on a real display
// (QT_QPA_PLATFORM=xcb) keeps that display.
const bool kScreenSet = [] {
    if (qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen")).startsWith(u"offscreen")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=" KAV_SCREEN_FIXTURE));
    }
    return true;
}();

bool HasLoneAmpersand(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                ++i;
            } else {
                return true;
            }
        }
    }
    return false;
}

int TextWidth(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

QHeaderView* ColumnHeader(QAbstractItemView* view)
{
    if (auto* table = qobject_cast<QTableView*>(view)) {
        return table->horizontalHeader();
    }
    if (auto* tree = qobject_cast<QTreeView*>(view)) {
        return tree->header();
    }
    return nullptr;
}

// What the administrator sees of a cell when the mouse rests on it.
QString TooltipOf(QAbstractItemView* view, const QModelIndex& index)
{
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return text;
}

const QRegularExpression kSystemDateTime(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}:\\d{2}$"));
// The file dialogs' dates, to the minute as a Japanese desktop shows them.
const QRegularExpression kFileDateTime(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}$"));

void CheckList(QAbstractItemView* view, QStringList& problems, int& dates)
{
    const QAbstractItemModel* model = view->model();
    if (!model) {
        return;
    }
    // A file dialog's list shows the rows of its folder.
    const QModelIndex root = view->rootIndex();
    const QRegularExpression& datePattern =
        qobject_cast<QFileDialog*>(view->window()) ? kFileDateTime : kSystemDateTime;
    QHeaderView* header = ColumnHeader(view);
    // Rows of one line are one line high: a list shows as many users as it can.
    if (const auto* table = qobject_cast<const QTableView*>(view);
        table && model->rowCount(root) > 0 &&
        table->verticalHeader()->sectionResizeMode(0) != QHeaderView::ResizeToContents) {
        const int line = std::max(table->fontMetrics().height(),
                                  table->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, table));
        if (table->rowHeight(0) > line + 8) {
            problems << QStringLiteral("%1: rows %2 px high").arg(view->objectName()).arg(table->rowHeight(0));
        }
    }
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int columns = header ? model->columnCount() : 1;
    for (int column = 0; column < columns; ++column) {
        if (header && (header->isSectionHidden(column) || header->sectionSize(column) == 0)) {
            continue;
        }
        const QString caption = model->headerData(column, Qt::Horizontal).toString();
        if (header && !header->isHidden() &&
            header->sectionSize(column) <
                TextWidth(header->font(), caption) +
                    2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header)) {
            problems << QStringLiteral("%1: caption \"%2\" cut").arg(view->objectName(), caption);
        }
        for (int row = 0; row < std::min(model->rowCount(root), 200); ++row) {
            const QModelIndex index = model->index(row, column, root);
            const QString text = index.data().toString();
            if (text.isEmpty()) {
                continue;
            }
            // A file dialog's modification dates are captioned "更新日".
            if (caption.endsWith(u"日時") || (qobject_cast<QFileDialog*>(view->window()) && caption == u"更新日")) {
                ++dates;
                if (!datePattern.match(text).hasMatch()) {
                    problems << QStringLiteral("%1: date \"%2\"").arg(view->objectName(), text);
                }
            }
            const QVariant font = index.data(Qt::FontRole);
            int needed = TextWidth(font.isValid() ? font.value<QFont>() : view->font(), text) + margin;
            if (index.data(Qt::CheckStateRole).isValid()) {
                needed += view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) + margin;
            }
            if (needed > view->visualRect(index).width() && TooltipOf(view, index) != text) {
                problems << QStringLiteral("%1: cell \"%2\" cut without its tooltip").arg(view->objectName(), text);
            }
        }
    }
}

// Everything a first look at the window finds wrong; empty when it reads in full.
QStringList Problems(QWidget* window, int& dates)
{
    QStringList problems;
    const QRect screen = window->screen()->availableGeometry();
    // Contents taller or wider than the screen may leave room for the title bar.
    const QSize wanted = window->sizeHint().boundedTo(screen.size() - QSize(64, 64));
    if (window->width() < wanted.width() || window->height() < wanted.height()) {
        problems << QStringLiteral("size %1x%2 below its contents' %3x%4")
                        .arg(window->width())
                        .arg(window->height())
                        .arg(wanted.width())
                        .arg(wanted.height());
    }
    if (!screen.contains(window->frameGeometry())) {
        problems << QStringLiteral("outside the screen");
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->text().isEmpty() || label->textFormat() == Qt::RichText) {
            continue;
        }
        if (!label->buddy() && HasLoneAmpersand(label->text())) {
            problems << QStringLiteral("label %1 shows \"&\": %2").arg(label->objectName(), label->text());
        }
        const QSize needed = label->wordWrap() ? label->minimumSizeHint() : label->sizeHint();
        if (label->width() < needed.width() || label->height() < label->minimumSizeHint().height()) {
            problems << QStringLiteral("label %1 \"%2\" cut").arg(label->objectName(), label->text());
        }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(window) && !button->text().isEmpty() &&
            button->width() < button->minimumSizeHint().width()) {
            problems << QStringLiteral("button %1 \"%2\" cut").arg(button->objectName(), button->text());
        }
    }
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (edit->isVisibleTo(window) && !edit->displayText().isEmpty() &&
            edit->contentsRect().width() < TextWidth(edit->font(), edit->displayText()) + 8) {
            problems << QStringLiteral("field %1 \"%2\" cut").arg(edit->objectName(), edit->displayText());
        }
    }
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        // A combo box's list is a popup of its own.
        if (view->window() == window && view->isVisibleTo(window) && !qobject_cast<QHeaderView*>(view)) {
            CheckList(view, problems, dates);
        }
    }
    return problems;
}

// Acts once on the first modal dialog shown while it lives, above the one
// that was open when it began: its timer is gone with it, so nothing acts
// later on a dialog of another step.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QWidget*)> act)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, outer = QApplication::activeModalWidget(),
                                                      act = std::move(act)] {
            if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != outer) {
                m_timer.stop();
                QApplication::processEvents();
                act(dialog);
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class DialogScreenTest : public test::OpenWindowTest {
protected:
    void SetUp() override
    {
        test::App();
        UseJapanese(test::App());
        SetCardProgress(&m_progress);
        OpenWindowTest::SetUp();
        ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, m_cardSerial), KAV_SIM_OK);
        // Names as long as a site types them, logon data with long full names
        // and comments, some users issued, some waiting for a remote update.
        const QString names[] = {
            QStringLiteral("総務部システム管理課"),  QStringLiteral("yamada.taro.sales01"),
            QStringLiteral("営業本部第一営業部"),     QStringLiteral("suzuki.hanako.hr002"),
            QStringLiteral("経理部　佐藤次郎"),       QStringLiteral("tanaka.ichiro.dev03"),
            QStringLiteral("製造部品質保証課"),       QStringLiteral("watanabe.kumiko.it4"),
            QStringLiteral("研究開発センター"),       QStringLiteral("ito.shinji.legal005"),
        };
        int n = 0;
        for (const QString& name : names) {
            const QString serial = n % 3 == 2 ? QString() : QStringLiteral("0123456789ABCD%1").arg(n, 2, 10, QChar(u'0'));
            AddLogonUser(name, serial, n);
            ++n;
        }
        for (const QString& issued : {names[0], names[1], names[3], names[4], names[5]}) {
            Exec(QStringLiteral("UPDATE user_tbl SET key_status=1, std1_status=2, logon_status=2 "
                                "WHERE kav_username=:kav_username"),
                 issued);
        }
        // Those waiting for a remote update have their logon area on the card,
        // so that the logon lists find them.
        for (const QString& pending : {names[3], names[4], names[5]}) {
            Exec(QStringLiteral("UPDATE logon_tbl SET logon_issue_status=90 WHERE logon_auto=(SELECT logon_auto "
                                "FROM user_tbl WHERE kav_username=:kav_username)"),
                 pending);
            Exec(QStringLiteral("UPDATE user_tbl SET issue_status=90, logon_status=4 WHERE kav_username=:kav_username"),
                 pending);
        }
        SearchAndSelect(names[0]);
        m_names = QStringList(std::begin(names), std::end(names));
        ui.service.Clear();
    }

    void TearDown() override
    {
        gRemoteMode = false;
        OpenWindowTest::TearDown();
        SetCardProgress(nullptr);
    }

    void AddLogonUser(const QString& name, const QString& serial, int n)
    {
        CommandCode = 201;
        gUserIssueStatus = 0;
        ClearCurrentUserRecords();
        gAreaTaskCodes.fill(300);
        gAreaTaskCodes[0] = 301;
        gAreaTaskCodes[4] = 301;
        QString message;
        ASSERT_TRUE(SetUserRowForOp(name, serial, message)) << message.toStdString();
        for (const int area : {0, 4}) {
            TKavAreaSlot& slot = gUserRow.areas[area];
            GetAreaUpdateStatus(301, slot.update, slot.status, slot.auto_);
        }
        ASSERT_TRUE(SetStdAreaRow(201, true, 1, 0, QStringLiteral("本社東館入退室"), QStringLiteral("S0000001"),
                                  QStringLiteral("OPERATOR"), QStringLiteral("20301231"), QStringLiteral("110000000"),
                                  false, message))
            << message.toStdString();
        QString expiry = QStringLiteral("20301231");
        (void)SetLogonAreaRow(201, true, QStringLiteral("user%1.longname.corp").arg(n), QStringLiteral("alias%1").arg(n),
                              QStringLiteral("Winpass%1").arg(n), QStringLiteral("山田 太郎（営業本部 第一営業部 第%1課）").arg(n),
                              QStringLiteral("本社ビル 3階 東側 フロア 管理者用端末 %1").arg(n), QStringLiteral("CORPDOMAIN"),
                              QStringLiteral("Administrators;1010101"), expiry, QStringLiteral("EX%1").arg(n), 0,
                              message);
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
        ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
        ClearCurrentUserRecords();
        gAreaTaskCodes.fill(300);
    }

    // Runs `open` and checks the dialog it brings up; `fill` acts in the dialog
    // first (a search that lists rows). Returns the dialog's problems.
    QStringList Check(const std::function<void()>& open, const std::function<void(QWidget*)>& fill = {})
    {
        QStringList problems;
        bool seen = false;
        QWidget* const outer = QApplication::activeModalWidget();
        const ModalWatch watch([&](QWidget* dialog) {
            seen = true;
            if (fill) {
                fill(dialog);
            }
            QApplication::processEvents();
            int dates = 0;
            problems = Problems(dialog, dates);
            if (m_expectDates && dates == 0) {
                problems << QStringLiteral("no dates listed");
            }
            m_lastTitle = dialog->windowTitle();
            // KAV_DIALOG_SHOTS=folder keeps a picture of each dialog: on a real
            // display (QT_QPA_PLATFORM=xcb) the whole screen once the dialog is
            // drawn, as the administrator sees it.
            if (const QString shots = qEnvironmentVariable("KAV_DIALOG_SHOTS"); !shots.isEmpty()) {
                const QString file = QStringLiteral("%1/%2.png").arg(shots).arg(++m_shots, 2, 10, QChar(u'0'));
                if (QGuiApplication::platformName() == u"xcb") {
                    (void)test::WaitUntil([] { return false; }, 400);
                    dialog->screen()->grabWindow(0).save(file);
                } else {
                    dialog->grab().save(file);
                }
            }
            dialog->close();
        });
        open();
        EXPECT_TRUE(test::WaitUntil([&] { return seen && QApplication::activeModalWidget() == outer; }, 5000))
            << ui.service.MessageTexts().join(u'|').toStdString();
        return problems;
    }

    // Opens the menu that holds the item, as the administrator does, and
    // chooses the item; false when it is disabled or not there.
    bool Choose(const QString& caption)
    {
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->text() != caption) {
                continue;
            }
            // The menu and the menus above it open in turn.
            QList<QObject*> holders = action->associatedObjects();
            while (!holders.isEmpty()) {
                if (auto* menu = qobject_cast<QMenu*>(holders.takeFirst())) {
                    emit menu->aboutToShow();
                    holders += menu->menuAction()->associatedObjects();
                }
            }
            if (!action->isEnabled()) {
                ADD_FAILURE() << caption.toStdString() << " disabled; selected row "
                              << window->findChild<QAbstractItemView*>("ListView_Users")->currentIndex().row();
                return false;
            }
            action->trigger();
            return true;
        }
        return false;
    }

    WaitFormProgress m_progress;
    char m_cardSerial[17] = {};
    QStringList m_names;
    QString m_lastTitle;
    int m_shots = 0;
    bool m_expectDates = false;
};

void ClickSearch(QWidget* dialog)
{
    for (const char* name : {"Btn_Search", "Btn_Find"}) {
        if (auto* button = dialog->findChild<QPushButton*>(QLatin1String(name))) {
            button->click();
        }
    }
    QApplication::processEvents();
}

TEST_F(DialogScreenTest, EveryDialogReadsInFullAtItsFirstShowing)
{
    const QString csv = world.File("remote list.csv");
    {
        QStringList lines;
        for (int i = 0; i < 6; ++i) {
            QStringList items(51);
            items[0] = QStringLiteral("0123456789ABCD%1").arg(i, 2, 10, QChar(u'0'));
            items[1] = i == 1 ? QStringLiteral("yamada.taro.sales01") : QStringLiteral("unknown.user.%1").arg(i);
            lines << items.join(u',');
        }
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }

    struct Case {
        const char* title;  // the dialog's caption: the test checked the dialog it meant
        bool remoteMode;
        bool dates;  // it lists dates
        std::function<QStringList()> check;
    };
    const auto menu = [this](const char* caption, std::function<void(QWidget*)> fill = {}) {
        return [this, caption, fill] {
            return Check([this, caption] { ASSERT_TRUE(Choose(QString::fromUtf8(caption))) << caption; }, fill);
        };
    };
    const auto selected = [this, menu](int user, const char* caption) {
        return [this, user, menu, caption] {
            SearchAndSelect(m_names[user]);
            return menu(caption)();
        };
    };
    const Case cases[] = {
        {"新しいユーザー", false, false, menu("新しいユーザー(&N)...")},
        {"更新", false, false, selected(8, "更新(&U)...")},
        {"参照", false, false, selected(0, "参照(&R)...")},
        {"複製", false, false, selected(7, "複製(&C)...")},
        {"リモート発行／更新／削除", true, false, selected(0, "発行／更新／削除(&I)...")},
        {"無効化", true, false, selected(0, "無効化(&N)...")},
        // The extension functions of the logon area, from the user dialog.
        {"拡張機能の設定", false, false,
         [this, menu] {
             QStringList problems;
             QString title;
             const QStringList userDialog =
                 menu("新しいユーザー(&N)...", [this, &problems, &title](QWidget* property) {
                     auto* task = property->findChild<QComboBox*>("Comb_TaskLogonArea");
                     // As the administrator chooses it.
                     task->setCurrentIndex(task->findText(QStringLiteral("発行")));
                     emit task->activated(task->currentIndex());
                     problems = Check([property] { property->findChild<QPushButton*>("Btn_GroupFunc")->click(); });
                     title = m_lastTitle;
                 })();
             m_lastTitle = title;
             return problems + userDialog;
         }},
        {"Kavユーザー名の変更", false, false, selected(7, "Kavユーザー名を変更(&E)...")},
        {"一括削除", false, false, menu("一括削除(&A)...")},
        {"認証キー - 連続発行", false, true, menu("連続発行(&C)...")},
        {"エリア名称の設定", false, false, menu("エリア名称設定(&A)...")},
        // A new database fixes the issuer password: the owner's is the one to change.
        {"リモート所有者パスワード変更", true, false,
         [this] {
             SearchAndSelect(m_names[1]);
             QPoint offCentre;
             QStringList problems = Check([this] { window->findChild<QPushButton*>("Btn_PassHChange")->click(); },
                                          [&offCentre](QWidget* dialog) {
                                              offCentre = dialog->frameGeometry().center() -
                                                          dialog->screen()->availableGeometry().center();
                                          });
             if (offCentre.manhattanLength() > 8) {
                 problems << QStringLiteral("%1,%2 off the screen's centre").arg(offCentre.x()).arg(offCentre.y());
             }
             return problems;
         }},
        {"認証キーの発行状況を確認", false, false, menu("認証キーの発行状況を確認(&V)")},
        {"認証キー - 読み込み追加", false, false, menu("読み込み追加(&R)...")},
        {"キー名称設定", false, false, menu("キー名称設定(&K)...")},
        {"ログオンユーザー登録ファイル作成", false, false, menu("ログオンユーザー登録ファイル作成(&L)...", ClickSearch)},
        {"ログオン緊急パスワードの作成", false, false, menu("ログオン緊急パスワード作成(&P)...", ClickSearch)},
        {"リモート更新状態をチェック", false, true, menu("リモート更新状態をチェック(&U)...")},
        {"リモート更新データを取り消す", false, true, menu("リモート更新データを取り消す(&C)...")},
        {"リモート更新状態チェックの接続設定", false, false, menu("リモート更新状態チェックの接続設定(&S)...")},
        {"CSVファイルからリモート更新ファイルを作成", true, false,
         menu("CSVファイルからの発行／更新(&I)...",
              [this, csv](QWidget* dialog) {
                  ui.service.PushFile(csv);
                  dialog->findChild<QAction*>("MF_FileOpen_Issue")->trigger();
                  QApplication::processEvents();
              })},
        {"詳細設定", false, false, menu("詳細設定(&S)...")},
        {"Kav Keydesk のバージョン情報", false, false, menu("バージョン情報(&V)...")},
        {"リモート更新ファイル作成", true, false,
         [this] {
             return Check([this] {
                 TFormRemote form(window.get());
                 char id[17] = "0123456789ABCD00";
                 QString error;
                 (void)form.StartRemoteForm(id, error);
             });
         }},
        {"Kav Keydesk B管理者認証", false, false,
         [this] {
             return Check([] {
                 TFormStartup login;
                 login.exec();
             });
         }},
        {"Kav DB Converter B管理者認証", false, false,
         [this] {
             return Check([] {
                 ConverterLogin login;
                 login.exec();
             });
         }},
        {"Keydesk Fix Tool", false, false,
         [this] {
             QtUiService qtUi;
             UiService* previous = SetUiService(&qtUi);
             repairkit::FixSetup setup{world.File("tool"), world.File("empty.reg"), QDate(2031, 3, 4), nullptr};
             const QStringList problems = Check([&setup] { (void)repairkit::RepairkitMain(setup); });
             SetUiService(previous);
             return problems;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (window->Item("MR_RemoteOn")->isChecked() != c.remoteMode) {
            window->Item("MR_RemoteOn")->trigger();
        }
        m_expectDates = c.dates;
        const QStringList problems = c.check();
        EXPECT_EQ(m_lastTitle, QString::fromUtf8(c.title));
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    if (window->Item("MR_RemoteOn")->isChecked()) {
        window->Item("MR_RemoteOn")->trigger();
    }

    // The main list reads in full too, in the window's own width.
    auto* list = window->findChild<UserListView*>("ListView_Users");
    window->Search();
    int dates = 0;
    QStringList problems;
    CheckList(list, problems, dates);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_GT(dates, 0);

    // datashift's main window.
    TFormDtIMain converter;
    converter.show();
    QApplication::processEvents();
    EXPECT_TRUE(Problems(&converter, dates).isEmpty()) << Problems(&converter, dates).join(u'\n').toStdString();
}

// Escape closes every dialog that has a close command, as the close box does;
// Tab walks the area-name dialog's fields in the order they are read.
TEST_F(DialogScreenTest, EscapeClosesAndTabFollowsTheFields)
{
    for (const char* caption : {"ログオンユーザー登録ファイル作成(&L)...", "ログオン緊急パスワード作成(&P)...",
                                "一括削除(&A)...", "連続発行(&C)...", "リモート更新状態をチェック(&U)..."}) {
        SCOPED_TRACE(caption);
        bool closed = false;
        const ModalWatch watch([&closed](QWidget* dialog) {
            // With the focus in the list, where the administrator last clicked.
            if (auto* list = dialog->findChild<QTableView*>()) {
                list->setFocus();
            }
            QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(focus, &escape);
            closed = !dialog->isVisible();
            if (!closed) {
                dialog->close();
            }
        });
        ASSERT_TRUE(Choose(QString::fromUtf8(caption)));
        EXPECT_TRUE(test::WaitUntil([] { return !QApplication::activeModalWidget(); }, 5000));
        EXPECT_TRUE(closed);
    }

    gSettings.stored.registerSubcode = 1;
    QStringList order;
    const ModalWatch watch([&order](QWidget* dialog) {
        dialog->findChild<QWidget*>("Ed_AreaName")->setFocus();
        for (int i = 0; i < 4; ++i) {
            QWidget* focus = QApplication::focusWidget();
            order << (focus ? focus->objectName() : QString());
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(focus ? focus : dialog, &tab);
        }
        dialog->close();
    });
    ASSERT_TRUE(Choose(QStringLiteral("エリア名称設定(&A)...")));
    EXPECT_TRUE(test::WaitUntil([] { return !QApplication::activeModalWidget(); }, 5000));
    // The delete button waits for a chosen row.
    EXPECT_EQ(order, (QStringList{"Ed_AreaName", "Ed_SubCode", "Btn_Entry", "ListView_AreaName"}));
}

// Texts that read in English: words of two or more Latin letters, not all
// capitals (acronyms such as "CSV" are what a Japanese desktop writes too),
// with the access keys ("(&N)") left out.
bool ReadsInEnglish(QString text)
{
    static const QRegularExpression kWord(QStringLiteral("[A-Za-z]*[a-z][A-Za-z]*"));
    for (auto words = kWord.globalMatch(text.remove(u'&')); words.hasNext();) {
        if (words.next().capturedLength() >= 2) {
            return true;
        }
    }
    return false;
}

// The open, save and folder dialogs as the commands show them through the
// programs' own UI service, under the machine's C locale: Japanese texts,
// dates as a Japanese desktop writes them, and every cell's text readable in
// its column or in its tooltip.
TEST_F(DialogScreenTest, FileDialogsReadInJapaneseWithJapaneseDates)
{
    // A folder as a site has it: a short name, a long one and a subfolder.
    const QString folder = world.File("files");
    const QString subfolder = QStringLiteral("2026年12月 総務部システム管理課");
    const QString longName =
        QStringLiteral("利用者一覧_総務部システム管理課_営業本部第一営業部_2026年12月分_最終確認版.csv");
    ASSERT_TRUE(QDir().mkpath(folder + u'/' + subfolder));
    ASSERT_TRUE(test::WriteAll(folder + QStringLiteral("/users.csv"), "a,b\r\n"));
    ASSERT_TRUE(test::WriteAll(folder + u'/' + longName, "a,b\r\n"));
    const QDateTime modified(QDate(2026, 12, 18), QTime(10, 47, 5));
    for (const QString& name : {QStringLiteral("users.csv"), longName, subfolder}) {
        const timespec times[2] = {{modified.toSecsSinceEpoch(), 0}, {modified.toSecsSinceEpoch(), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(folder + u'/' + name).constData(), times, 0), 0);
    }

    // Shows the folder in the dialog, waits for its dates and checks what it shows.
    const auto inspect = [&](QWidget* widget, const QString& listed) {
        QStringList problems;
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            return QStringList{QStringLiteral("not a file dialog: %1").arg(widget->windowTitle())};
        }
        dialog->setDirectory(folder);
        auto* tree = dialog->findChild<QTreeView*>();
        QModelIndex date;
        const bool shown = test::WaitUntil(
            [&] {
                const QAbstractItemModel* model = tree->model();
                for (int row = 0; row < model->rowCount(tree->rootIndex()); ++row) {
                    const QModelIndex name = model->index(row, 0, tree->rootIndex());
                    if (name.data().toString() == listed) {
                        date = name.siblingAtColumn(3);
                        return !date.data().toString().isEmpty();
                    }
                }
                return false;
            },
            5000);
        if (!shown) {
            return QStringList{QStringLiteral("%1 not listed").arg(listed)};
        }
        QApplication::processEvents();
        EXPECT_EQ(date.data().toString(), QStringLiteral("2026/12/18 10:47"));
        int dates = 0;
        problems << Problems(dialog, dates);
        if (dates == 0) {
            problems << QStringLiteral("no dates listed");
        }
        // The size, type and date of the file as the dialog writes them.
        for (int column = 1; column < tree->model()->columnCount(); ++column) {
            const QString text = date.siblingAtColumn(column).data().toString();
            if (ReadsInEnglish(text)) {
                problems << QStringLiteral("cell \"%1\"").arg(text);
            }
        }
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // The tooltip of a cut name shows the name.
            if (label->objectName() != u"qtooltip_label" && label->isVisibleTo(dialog) &&
                ReadsInEnglish(label->text())) {
                problems << QStringLiteral("label \"%1\"").arg(label->text());
            }
        }
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(dialog) && (ReadsInEnglish(button->text()) || ReadsInEnglish(button->toolTip()))) {
                problems << QStringLiteral("button \"%1\" (%2)").arg(button->text(), button->toolTip());
            }
        }
        for (int column = 0; column < tree->model()->columnCount(); ++column) {
            const QString caption = tree->model()->headerData(column, Qt::Horizontal).toString();
            if (ReadsInEnglish(caption)) {
                problems << QStringLiteral("column \"%1\"").arg(caption);
            }
        }
        if (ReadsInEnglish(dialog->windowTitle())) {
            problems << QStringLiteral("title \"%1\"").arg(dialog->windowTitle());
        }
        return problems;
    };

    QtUiService qtUi;
    UiService* const previous = SetUiService(&qtUi);
    const struct {
        const char* menu;    // the command
        const char* button;  // the button of the command's dialog that shows the file dialog, if any
        QString listed;      // a name that the file dialog lists
    } cases[] = {
        {"インポート(&I)...", nullptr, longName},                               // open
        {"全て(&A)...", nullptr, longName},                                     // save
        {"リモート更新状態チェックの接続設定(&S)...", "Btn_OpenDir", subfolder},  // choose a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        QStringList problems;
        const auto inFileDialog = [&](QWidget* dialog) { problems << inspect(dialog, c.listed); };
        problems << Check([&] { ASSERT_TRUE(Choose(QString::fromUtf8(c.menu))); },
                          [&](QWidget* dialog) {
                              if (c.button) {
                                  problems << Check([&] { dialog->findChild<QPushButton*>(c.button)->click(); },
                                                    inFileDialog);
                              } else {
                                  inFileDialog(dialog);
                              }
                          });
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    }
    SetUiService(previous);
}

// The main list as the window first shows it: every caption whole, and the
// key-state column holds its longest text ("発行済み(※1)(リモート更新失敗)");
// a wider window widens the columns, a narrower one cuts no caption.
TEST_F(DialogScreenTest, MainListShowsItsCaptionsAndKeyStatesWholeAndFollowsTheWindow)
{
    Exec(QStringLiteral("UPDATE user_tbl SET key_status=3, issue_status=9 WHERE kav_username=:kav_username"), m_names[2]);
    ASSERT_GE(SearchAndSelect(m_names[2]), 0);
    auto* view = window->findChild<QTableView*>("ListView_Users");
    QHeaderView* header = view->horizontalHeader();
    const int captionMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // The row shows the longest text of the column.
    const QString longest = QStringLiteral("発行済み(※1)(リモート更新失敗)");
    for (const QString& text : KeyStatusTexts()) {
        ASSERT_LE(TextWidth(view->font(), text), TextWidth(view->font(), longest)) << text.toStdString();
    }
    const auto cut = [&] {
        QStringList problems;
        for (int c = 0; c < kUserListColumnCount; ++c) {
            const QString caption = UserListColumnCaption(c);
            if (header->sectionSize(c) != 0 && header->sectionSize(c) < TextWidth(header->font(), caption) + captionMargin) {
                problems << QStringLiteral("caption \"%1\" cut: %2 px").arg(caption).arg(header->sectionSize(c));
            }
        }
        const int row = window->UserList().IndexOf(m_names[2]);
        const QModelIndex state = view->model()->index(row, ColKeyStatus);
        if (state.data().toString() != longest) {
            problems << QStringLiteral("state \"%1\"").arg(state.data().toString());
        }
        if (CellIsCut(*view, state)) {
            problems << QStringLiteral("state \"%1\" cut: %2 px").arg(longest).arg(view->visualRect(state).width());
        }
        return problems;
    };
    const auto widths = [view] {
        std::vector<int> all;
        for (int c = 0; c < kUserListColumnCount; ++c) {
            all.push_back(view->columnWidth(c));
        }
        return all;
    };
    EXPECT_EQ(cut().join(u'\n').toStdString(), "") << "at the first showing";

    const QSize first = window->size();
    const std::vector<int> before = widths();
    for (const int change : {240, -240}) {
        SCOPED_TRACE(change);
        window->resize(first.width() + change, first.height());
        ASSERT_TRUE(test::WaitUntil([&] { return view->width() != 0 && widths() != before; }, 2000));
        const std::vector<int> after = widths();
        for (int c = 0; c < kUserListColumnCount; ++c) {
            if (before[static_cast<size_t>(c)] == 0) {
                EXPECT_EQ(after[static_cast<size_t>(c)], 0) << "a hidden column stays hidden";
            } else if (change > 0) {
                EXPECT_GT(after[static_cast<size_t>(c)], before[static_cast<size_t>(c)]) << UserListColumnCaption(c).toStdString();
            } else {
                EXPECT_LE(after[static_cast<size_t>(c)], before[static_cast<size_t>(c)]) << UserListColumnCaption(c).toStdString();
            }
        }
        EXPECT_EQ(cut().join(u'\n').toStdString(), "");
    }
    window->resize(first);
}

// Types a name into Qt's file dialog in `folder`, as the administrator does,
// and presses its Open or Save button; true when the dialog took the name.
bool TypeIntoFileDialog(QWidget* widget, const QString& folder, const QString& name)
{
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (!dialog) {
        ADD_FAILURE() << "not a file dialog: " << widget->windowTitle().toStdString();
        widget->close();
        return false;
    }
    dialog->setDirectory(folder);
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(name);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open)
        ->click();
    return !dialog->isVisible();
}

// The text of a message box, answered with `answer`.
QString Answer(QWidget* widget, QMessageBox::StandardButton answer)
{
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (!box || !box->button(answer)) {
        widget->close();
        return QStringLiteral("not a box offering the answer: ") + (box ? box->text() : widget->windowTitle());
    }
    const QString text = box->text();
    box->button(answer)->click();
    return text;
}

// A save dialog asks before it replaces a file, also when the name is typed
// without the extension that the command adds: the question names the file
// that will be written, No keeps it, Yes writes it (and no file without the
// extension).
TEST_F(DialogScreenTest, SaveDialogsAskBeforeReplacingTheFileTheyWrite)
{
    const QString folder = world.File("saved");
    ASSERT_TRUE(QDir().mkpath(folder));
    QtUiService qtUi;
    UiService* const previous = SetUiService(&qtUi);
    const struct {
        const char* menu;
        const char* extension;
        QMessageBox::StandardButton answer;
        const char* done;  // the start of the command's message after a Yes
    } cases[] = {
        {"全て(&A)...", ".csv", QMessageBox::No, ""},
        {"全て(&A)...", ".csv", QMessageBox::Yes, "ＣＳＶファイルに出力しました。"},
        {"メイン画面のリストをCSVファイルに保存(&S)...", ".csv", QMessageBox::No, ""},
        {"ログオンユーザー登録ファイル作成(&L)...", ".kavle", QMessageBox::No, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + (c.answer == QMessageBox::Yes ? " Yes" : " No"));
        const QString written = folder + QStringLiteral("/users") + QString::fromLatin1(c.extension);
        ASSERT_TRUE(test::WriteAll(written, "former\r\n"));
        QString question;
        QString done;
        const auto inFileDialog = [&](QWidget* dialog) {
            const ModalWatch ask([&](QWidget* box) { question = Answer(box, c.answer); });
            if (!TypeIntoFileDialog(dialog, folder, QStringLiteral("users"))) {
                dialog->close();
            } else {
                test::WhenModalOf("QMessageBox", [&](QWidget* box) { done = Answer(box, QMessageBox::No); });
            }
        };
        const bool logon = QString::fromLatin1(c.extension) == u".kavle";
        {
            const ModalWatch watch([&](QWidget* dialog) {
                if (!logon) {
                    inFileDialog(dialog);
                    return;
                }
                ClickSearch(dialog);
                auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("ListView_LogonUsers"));
                list->model()->setData(list->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
                const ModalWatch save(inFileDialog);
                dialog->findChild<QPushButton*>(QStringLiteral("Btn_Create"))->click();
                dialog->close();
            });
            ASSERT_TRUE(Choose(QString::fromUtf8(c.menu)));
            ASSERT_TRUE(test::WaitUntil([] { return !QApplication::activeModalWidget(); }, 5000));
        }
        EXPECT_TRUE(question.contains(QStringLiteral("users") + QString::fromLatin1(c.extension)))
            << question.toStdString();
        EXPECT_EQ(test::ReadAll(written) == "former\r\n", c.answer == QMessageBox::No);
        EXPECT_EQ(done.left(QString::fromUtf8(c.done).size()), QString::fromUtf8(c.done)) << done.toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/users")));
    }
    SetUiService(previous);
}

// A database that does not exist yet is made from "発行データベースファイル設定":
// its file, its folders and its initial settings, and the window works on it.
// A name in a folder that does not exist is refused by the dialog.
TEST_F(DialogScreenTest, ANewDatabaseIsMadeFromItsMenuItem)
{
    const QString folder = world.File("支店");
    ASSERT_TRUE(QDir().mkpath(folder));
    QtUiService qtUi;
    UiService* const previous = SetUiService(&qtUi);
    const QString before = window->findChild<QLineEdit*>("Ed_StatusBar")->toolTip();
    const struct {
        QString typed;
        bool made;
    } cases[] = {
        {QStringLiteral("まだない/branch"), false},
        {QStringLiteral("branch"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString refusal;
        QString initial;
        {
            const ModalWatch watch([&](QWidget* dialog) {
                const ModalWatch refused([&](QWidget* box) { refusal = Answer(box, QMessageBox::Ok); });
                if (!TypeIntoFileDialog(dialog, folder, c.typed)) {
                    dialog->close();
                    return;
                }
                test::WhenModal([&](QWidget* init) {
                    initial = QString::fromLatin1(init->metaObject()->className());
                    init->findChild<QPushButton*>("Btn_OK")->click();
                    test::WhenModal([](QWidget* pwForce) { pwForce->findChild<QPushButton*>("Btn_OK")->click(); });
                });
            });
            ASSERT_TRUE(Choose(QStringLiteral("発行データベースファイル設定(&D)...")));
            ASSERT_TRUE(test::WaitUntil([] { return !QApplication::activeModalWidget(); }, 5000));
        }
        EXPECT_TRUE(window->DatabaseOpen());
        const QString path = window->findChild<QLineEdit*>("Ed_StatusBar")->toolTip();
        if (!c.made) {
            EXPECT_FALSE(refusal.isEmpty());
            EXPECT_TRUE(initial.isEmpty());
            EXPECT_EQ(path, before) << "the database stays open";
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/まだない")));
            continue;
        }
        EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        EXPECT_EQ(initial, "kav::TFormInit");
        EXPECT_EQ(path, folder + QStringLiteral("/branch.kvdb"));
        EXPECT_TRUE(QFileInfo(path).isFile());
        for (const char* made : {"UserArea Files", "Ext1 Files", "Ext2 Files", "Ext3 Files"}) {
            EXPECT_TRUE(QFileInfo(folder + u'/' + QString::fromLatin1(made)).isDir()) << made;
        }
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl")), 0) << "the window works on the new one";
        EXPECT_TRUE(window->Item("MU_UserNew")->isEnabled());
    }
    SetUiService(previous);
}

// Where the dialogs open: the remote-check settings centred on the screen
// wherever the main window stands; the list dialogs centred over the main
// window and inside the screen, also when the window is smaller than they are.
TEST_F(DialogScreenTest, DialogsOpenCentredAndInsideTheScreen)
{
    const QRect screen = window->screen()->availableGeometry();
    const auto openAt = [this](const char* caption, QRect& frame) {
        return Check([this, caption] { ASSERT_TRUE(Choose(QString::fromUtf8(caption))) << caption; },
                     [&frame](QWidget* dialog) { frame = dialog->frameGeometry(); });
    };
    // A window smaller than the list dialogs, in the middle of the screen
    // and near its top-left corner.
    for (const QPoint& at : {QPoint(screen.center().x() - 250, screen.center().y() - 200), QPoint(10, 10)}) {
        window->setGeometry(QRect(at, QSize(500, 400)));
        QApplication::processEvents();
        const QRect owner = window->frameGeometry();
        SCOPED_TRACE(QStringLiteral("main window at %1,%2").arg(at.x()).arg(at.y()).toStdString());

        QRect frame;
        EXPECT_TRUE(openAt("リモート更新状態チェックの接続設定(&S)...", frame).isEmpty());
        EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 4)
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();

        for (const char* caption : {"連続発行(&C)...", "ログオンユーザー登録ファイル作成(&L)...",
                                    "ログオン緊急パスワード作成(&P)...", "リモート更新状態をチェック(&U)...",
                                    "リモート更新データを取り消す(&C)..."}) {
            SCOPED_TRACE(caption);
            frame = {};
            EXPECT_TRUE(openAt(caption, frame).isEmpty());
            EXPECT_TRUE(screen.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                                << frame.height();
            EXPECT_GT(frame.width(), owner.width());
            // Centred over the window, as far as the screen lets it; within
            // the frame that a window not yet shown is placed with.
            const QPoint wanted = owner.center() - QPoint(frame.width() / 2, frame.height() / 2);
            EXPECT_NEAR(frame.x(), std::clamp(wanted.x(), screen.left(), screen.right() + 1 - frame.width()), 16);
            EXPECT_NEAR(frame.y(), std::clamp(wanted.y(), screen.top(), screen.bottom() + 1 - frame.height()), 16);
        }
    }
}

// A list dialog keeps the size it opened with while its list fills: the
// search lists of the logon dialogs, and the outcome texts of a cancel run,
// the longest of which names the menu that checks the remote updates.
TEST_F(DialogScreenTest, ListDialogsKeepTheirSizeWhileTheirListsFill)
{
    for (const char* caption : {"ログオンユーザー登録ファイル作成(&L)...", "ログオン緊急パスワード作成(&P)..."}) {
        SCOPED_TRACE(caption);
        QSize opened, filled;
        int rows = 0;
        const QStringList problems = Check([this, caption] { ASSERT_TRUE(Choose(QString::fromUtf8(caption))); },
                                           [&](QWidget* dialog) {
                                               opened = dialog->size();
                                               // All users with a logon area, not only the selected one.
                                               for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
                                                   edit->clear();
                                               }
                                               ClickSearch(dialog);
                                               QApplication::processEvents();
                                               filled = dialog->size();
                                               rows = dialog->findChild<QTableView*>()->model()->rowCount();
                                           });
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        EXPECT_GT(rows, 0);
        EXPECT_EQ(filled, opened);
    }

    // The check folder holds the status file of one pending user: cancelling
    // finds the update already applied and says where to check it.
    const QString check = world.File("check");
    ASSERT_TRUE(QDir().mkpath(check));
    (void)StoreRemoteSettings({true, check, {}, {}}, gSettings.stored);
    QSize opened, filled;
    QString outcome;
    const QStringList problems = Check(
        [this] { ASSERT_TRUE(Choose(QStringLiteral("リモート更新データを取り消す(&C)..."))); },
        [&](QWidget* dialog) {
            opened = dialog->size();
            auto* form = qobject_cast<TFormRemoteCheck*>(dialog);
            ASSERT_NE(form, nullptr);
            int row = 0;
            while (row < form->Rows().Count() && form->Rows().Get(row).FSerialNo.isEmpty()) {
                ++row;
            }
            ASSERT_LT(row, form->Rows().Count());
            const TRemoteDataItem& item = form->Rows().Get(row);
            ASSERT_TRUE(test::WriteAll(check + u'/' +
                                           StatusFilePrefix(item.FKavUserName, item.FSerialNo, item.FDateKey) +
                                           QStringLiteral("(20301231-20310101).log"),
                                       QByteArray(kStatusFileSize, '\0')));
            dialog->findChild<QPushButton*>("Btn_SelectAll")->click();
            ui.service.PushAnswer(MsgOk);
            dialog->findChild<QPushButton*>("Btn_Exec")->click();
            QApplication::processEvents();
            filled = dialog->size();
            outcome = form->Rows().Get(row).FDataStatus;
        });
    EXPECT_EQ(outcome, QStringLiteral("リモート更新が既に実行されています。メイン画面のメニュー [ リモート更新 ] の [ "
                                      "リモート更新状態をチェック ] を実行してください。"));
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_EQ(filled, opened);
}

// Qt's own texts and formats are Japanese whatever the machine's locale (the
// tests run under C): buttons, the file dialogs' type names, dates.
TEST(JapaneseDesktop, QtSpeaksJapaneseAndDatesReadAsOnAJapaneseDesktop)
{
    UseJapanese(test::App());
    EXPECT_EQ(QLocale().toString(QDate(2026, 12, 17), QLocale::ShortFormat), "2026/12/17");
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), "フォルダー");
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Readme"), "Readme") << "only what Qt lacks";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Cancel);
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith(u"キャンセル"));

    const struct {
        QDateTime when;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 17), QTime(15, 19, 46)), "2026/12/17 15:19:46"},
        {QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)), "2027/01/02 3:04:05"},
        {QDateTime(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemDateTimeText(c.when), QString::fromUtf8(c.text));
        EXPECT_EQ(SystemDateTimeFromText(QString::fromUtf8(c.text)), c.when);
    }
}

}  // namespace
}  // namespace kav

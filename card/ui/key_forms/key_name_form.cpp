#include "card/ui/key_forms/key_name_form.h"

#include "card/areas/kav_key_name_file.h"
#include "card/ui/card_dialog_common.h"
#include "core/result/kav_message.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_area_catalogue.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/typing_limit.h"
#include "ui_key_name_form.h"

#include <QApplication>
#include <cstring>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

namespace kav {
namespace {

const QString kTitle = QString::fromLatin1(kKeydeskTitle);
const QColor kGrey(0x99, 0x99, 0x99);

// The folder of the last key-name file opened, for the program's run.
QString gKeyNameFolder;

MsgButton Ask(const QString& text)
{
    return ShowMessageBox(kTitle, text, MsgIcon::Warning, MsgOk | MsgCancel, MsgCancel);
}


QString ResultMessage()
{
    QString message;
    GetErrorMessage(gResult, message);
    return message;
}

}  // namespace

TFormKeyName::TFormKeyName(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormKeyName>())
{
    m_ui->setupUi(this);
    SetTypingLimit(m_ui->Ed_SaveFolder, m_ui->Ed_SaveFolder->maxLength());
    for (int i = 0; i < 9; ++i) {
        QLineEdit* edit = KeyEdit(i);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, i] { m_changed[std::size_t(i)] = true; });
    }
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &TFormKeyName::Btn_OKClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Btn_FileDir, &QPushButton::clicked, this, &TFormKeyName::Btn_FileDirClick);
    connect(m_ui->BBtn_OpenKeyFile, &QToolButton::clicked, this, &TFormKeyName::BBtn_OpenKeyFileClick);
}

TFormKeyName::~TFormKeyName() = default;

QLineEdit* TFormKeyName::KeyEdit(int index) const
{
    return findChild<QLineEdit*>(QStringLiteral("Ed_Key%1Name").arg(index));
}

void TFormKeyName::showEvent(QShowEvent* event)
{
    KavDialog::showEvent(event);
    m_changed.fill(false);
    for (int i = 0; i < 9; ++i) {
        Recolour(i);
    }
    QStringList names;
    for (int n = 0; n < gAreaNameList.Count(); ++n) {
        names << AnsiBufToStr(kCodePageAnsi, gAreaNameList.Row(n).areaname);
    }
    m_ui->Comb_AreaName->clear();
    m_ui->Comb_AreaName->addItems(names);
    m_ui->Comb_AreaName->model()->sort(0);
    if (m_ui->Comb_AreaName->count() > 0) {
        m_ui->Comb_AreaName->setCurrentIndex(0);
    }
}

bool TFormKeyName::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (int i = 0; i < 9; ++i) {
            if (watched == KeyEdit(i)) {
                if (event->type() == QEvent::FocusIn) {
                    QPalette palette = KeyEdit(i)->palette();
                    palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::Text));
                    KeyEdit(i)->setPalette(palette);
                } else {
                    Recolour(i);
                }
            }
        }
    }
    return KavDialog::eventFilter(watched, event);
}

void TFormKeyName::Recolour(int index)
{
    QLineEdit* edit = KeyEdit(index);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, KeyNameIsGrey(index, edit->text(), m_changed[std::size_t(index)])
                                         ? kGrey
                                         : QApplication::palette().color(QPalette::Text));
    edit->setPalette(palette);
}

void TFormKeyName::Btn_FileDirClick()
{
    FileRequest request;
    request.kind = FileRequest::Folder;
    request.caption = QStringLiteral("キー名称ファイルの作成先を指定");
    request.directory = m_ui->Ed_SaveFolder->text();
    const QString folder = Ui().ChooseFile(request);
    if (!folder.isEmpty()) {
        // The administrator's own choice: shown whole, the limit governs typing only.
        ShowStoredText(m_ui->Ed_SaveFolder, QDir::toNativeSeparators(folder));
    }
}

void TFormKeyName::Btn_OKClick()
{
    const QString areaName = m_ui->Comb_AreaName->currentText();
    if (const QString refusal = CheckKeyNameAreaName(areaName); !refusal.isEmpty()) {
        ShowCardError(refusal);
        m_ui->Comb_AreaName->setFocus();
        return;
    }
    bool anyEmpty = false;
    for (int i = 0; i < 9; ++i) {
        anyEmpty |= KeyEdit(i)->text().isEmpty();
    }
    if (anyEmpty && Ask(QStringLiteral("未入力の項目があります。このまま登録しますか？")) != MsgOk) {
        return;
    }
    if (m_ui->Ed_SaveFolder->text().isEmpty()) {
        ShowCardError(QStringLiteral("ファイルの作成先を入力してください。"));
        m_ui->Ed_SaveFolder->setFocus();
        return;
    }
    const QString path = KeyNameFilePath(m_ui->Ed_SaveFolder->text(), areaName);
    if (QFileInfo::exists(path) &&
        Ask(QStringLiteral("同じエリア名称のファイルが既に存在します。\r\n"
                           "上書きすると前に設定したキー名称は失われます。よろしいですか？")) != MsgOk) {
        return;
    }
    KeyNameSlots input;
    input[0] = EncodeCodePage(areaName, kCodePageAnsi).value_or(QByteArray());
    for (int i = 0; i < 9; ++i) {
        input[std::size_t(i) + 1] = EncodeCodePage(KeyEdit(i)->text(), kCodePageAnsi).value_or(QByteArray());
    }
    TKavKeyNameRec record;
    if (EncodeKeyNameData(input, record) != 0) {
        ShowCardError(ResultMessage());
        return;
    }
    QString message;
    if (!WriteKeyNameFile(path, record, message)) {
        ShowCardError(message);
        return;
    }
    OfferFileFolder(QStringLiteral("キー名称ファイルを作成しました。このファイルをユーザーに配布してください。"), path);
}

void TFormKeyName::BBtn_OpenKeyFileClick()
{
    FileRequest request;
    request.kind = FileRequest::Open;
    request.directory = gKeyNameFolder.isEmpty() ? QCoreApplication::applicationDirPath() : gKeyNameFolder;
    request.fileName = m_lastFileName.isEmpty() ? QStringLiteral("*.KVK") : QFileInfo(m_lastFileName).fileName();
    request.filter = QStringLiteral("KAV キー名称ファイル (*.KVK *.kvk)");
    const QString path = Ui().ChooseFile(request);
    if (path.isEmpty()) {
        return;
    }
    LoadKeyNameFile(path);
}

void TFormKeyName::LoadKeyNameFile(const QString& path)
{
    m_lastFileName = path;
    gKeyNameFolder = QFileInfo(path).absolutePath();
    const auto busy = BusyCursor();
    TKavKeyNameRec record;
    QString message;
    if (!ReadKeyNameFile(path, record, message)) {
        ShowCardError(message);
        return;
    }
    // The name comes from the file's name, which anyone may have changed:
    // it must be an area name before it keys the deciphering or the combo.
    const QString areaName = AreaNameOfKeyNameFile(path);
    if (!IsUsableAreaName(areaName)) {
        ShowCardError(QStringLiteral("キー名称ファイルのファイル名からエリア名称を取得できません。"));
        return;
    }
    const QByteArray nameBytes = EncodeCodePage(areaName, kCodePageAnsi).value_or(QByteArray());
    std::memcpy(record.areaName, nameBytes.constData(), std::size_t(nameBytes.size()));
    KeyNameSlots names;
    if (DecodeKeyNameData(record, names) != 0) {
        ShowCardError(ResultMessage());
        return;
    }
    m_changed.fill(false);
    for (int i = 0; i < 9; ++i) {
        const QString text = DecodeCodePage(names[std::size_t(i) + 1], kCodePageAnsi).value_or(QString());
        KeyEdit(i)->setText(text);
        m_changed[std::size_t(i)] = text == InitialKeyName(i);
        Recolour(i);
    }
    const int found = m_ui->Comb_AreaName->findText(areaName);
    if (found < 0) {
        m_ui->Comb_AreaName->addItem(areaName);
        m_ui->Comb_AreaName->model()->sort(0);
    }
    m_ui->Comb_AreaName->setCurrentIndex(m_ui->Comb_AreaName->findText(areaName));
}

}  // namespace kav

#include "remote/thread_net_connect.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include "card/records/kav_card_progress.h"
#include "core/result/kav_message_box.h"
#include "core/ui/kav_ui.h"

namespace kav {
namespace {

const QString kTitle = QString::fromLatin1(kKeydeskTitle);

const char* ConnectText(uint32_t code)
{
    switch (code) {
        case 5:
        case 1200:
        case 1208:
            return "確認先フォルダへのアクセスが拒否されました。\r\n";
        case 53:
            return "ネットワークパスが見つかりません。\r\n";
        case 55:
            return "指定された接続先は利用できません。\r\n";
        case 64:
            return "指定されたネットワーク名は利用できません。\r\n";
        case 67:
            return "確認先フォルダが見つかりません。\r\n";
        case 71:
            return "確認先フォルダへの接続数が最大値に達しているため、これ以上は接続できません。\r\n";
        case 85:
            return "既に確認先フォルダに接続されています。\r\n";
        case 86:
            return "パスワードが間違っているため確認先フォルダへアクセスできませんでした。\r\n";
        case 87:
            return "パラメータ誤りのため確認先フォルダへアクセスできませんでした。\r\n";
        case 487:
            return "接続先のアドレスが無効です。\r\n";
        case 1203:
            return "ネットワークコンポーネントが開始されていないか、指定された接続先を認識できないためアクセスできませんでした。"
                   "\r\n";
        case 1204:
            return "接続先のプロバイダが一致しません。\r\n";
        case 1222:
            return "ネットワークに接続されていません。\r\n";
        case 1223:
            return "確認先フォルダへのアクセスが取り消されました。\r\n";
        case 1326:
            return "確認先フォルダへの認証に失敗しました。正しい接続情報が設定されているか確認してください。\r\n";
        case 1331:
            return "指定されたアカウントは無効です。\r\n";
        case 1909:
            return "指定されたアカウントは現在ロックアウトされているため、認証できませんでした。\r\n";
        default:
            return "確認先フォルダへの接続中にエラーが発生しました。\r\n";
    }
}

const char* DisconnectText(uint32_t code)
{
    switch (code) {
        case 2250:
            return "この確認先フォルダからは既に切断されています。\r\n";
        case 2401:
            return "接続先のファイルが開かれているか、または処理中の要求があるため切断できません。\r\n";
        default:
            return "確認先フォルダからの切断に失敗しました。\r\n";
    }
}

}  // namespace

TThreadNetConnect::TThreadNetConnect(std::shared_ptr<platform::ShareFolder> folder, const QString& user,
                                     const QString& password, std::shared_ptr<Outcome> outcome)
    : m_folder(std::move(folder)), m_user(user), m_password(password), m_outcome(std::move(outcome))
{
}

TThreadNetConnect::~TThreadNetConnect()
{
    wait();
    m_user.fill(QChar(0));
    m_password.fill(QChar(0));
}

void TThreadNetConnect::run()
{
    m_outcome->status = m_folder->Connect(m_user, m_password);
    m_outcome->done = true;
}

QString NetErrorText(uint32_t code, bool connect, const QString& path)
{
    return QString::fromUtf8(connect ? ConnectText(code) : DisconnectText(code)) + path + QStringLiteral("\r\n") +
           QStringLiteral("[Status = %1]").arg(code);
}

int ConnectCheckFolder(const std::shared_ptr<platform::ShareFolder>& folder, const QString& user,
                       const QString& password, const QString& shownPath, std::chrono::milliseconds timeout)
{
    const auto outcome = std::make_shared<TThreadNetConnect::Outcome>();
    auto* thread = new TThreadNetConnect(folder, user, password, outcome);
    // The thread frees itself when its body has returned, also after the wait below gave up.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();

    const QDeadlineTimer deadline(timeout);
    while (!outcome->done && !deadline.hasExpired()) {
        PumpMessages();
        QThread::msleep(1);
    }
    const uint32_t result = outcome->done ? outcome->status.load() : platform::share_status::kSemTimeout;
    if (result != 0) {
        ShowMessageBox(kTitle, NetErrorText(result, true, shownPath), MsgIcon::Error);
        return 9;
    }
    return 0;
}

void DisconnectCheckFolder(platform::ShareFolder& folder, const QString& shownPath)
{
    const uint32_t status = folder.Disconnect();
    if (status != 0) {
        ShowMessageBox(kTitle, NetErrorText(status, false, shownPath), MsgIcon::Error);
    }
}

}  // namespace kav

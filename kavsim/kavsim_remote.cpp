#include "kavsim/kavsim_remote.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <cstdio>

#include "card/records/kav_card_progress.h"
#include "core/binding/kav_lib.h"
#include "core/text/code_page.h"
#include "core/ui/kav_ui.h"
#include "remote/user_pc/remote_apply.h"

namespace kavsim {
namespace {

constexpr int kExitUsage = 2;

// Messages go to the standard error; a question is answered with Cancel (the
// card prompt then gives up instead of waiting for a card).
class StderrUi : public kav::UiService {
public:
    kav::MsgButton ShowMessage(const kav::MessageRequest& request) override
    {
        std::fprintf(stderr, "kavsim: %s\n", request.text.toUtf8().constData());
        return (request.buttons & kav::MsgCancel) ? kav::MsgCancel : kav::MsgOk;
    }
    QString ChooseFile(const kav::FileRequest&) override { return {}; }
    bool OpenFolder(const QString&) override { return false; }
    bool StartDetached(const QString&, const QStringList&) override { return false; }
};

// No window to keep alive and no wait form: progress goes nowhere.
class SilentProgress : public kav::CardProgress {
public:
    void SetWaitText(const QString&) override {}
    void PumpMessages() override {}
};

int Usage(const char* error)
{
    std::fprintf(stderr,
                 "kavsim: %s\nUsage: kavsim remote apply FILE.dat [--status-dir DIR] [--password PW] [--key KEY]\n"
                 "                    [--today YYYYMMDD] [--fail [TEXT]]\n",
                 error);
    return kExitUsage;
}

QString Local(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

}  // namespace

int RemoteCommand(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args[0] != "apply") {
        return Usage("remote takes 'apply FILE.dat'");
    }
    kav::RemoteApplyOptions options;
    options.filePath = Local(args[1]);
    options.today = QDate::currentDate();
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool hasValue = i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0;
        if (option == "--fail") {
            options.forceFailure = true;
            options.failureText = hasValue ? Local(args[++i]) : QStringLiteral("リモート更新に失敗しました。");
        } else if (!hasValue) {
            return Usage("an option without its value");
        } else if (option == "--status-dir") {
            options.statusFolder = Local(args[++i]);
        } else if (option == "--password" || option == "--key") {
            const std::optional<QByteArray> bytes = kav::EncodeCodePage(Local(args[++i]), kav::kCodePageAnsi);
            if (!bytes) {
                return Usage("a password or key that is not in code page 932");
            }
            (option == "--password" ? options.password : options.remoteKey) = *bytes;
        } else if (option == "--today") {
            options.today = QDate::fromString(Local(args[++i]), QStringLiteral("yyyyMMdd"));
            if (!options.today.isValid()) {
                return Usage("--today takes a date YYYYMMDD");
            }
        } else {
            return Usage("unknown option of remote apply");
        }
    }

    int argc = 1;
    char name[] = "kavsim";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    StderrUi ui;
    kav::SetUiService(&ui);
    SilentProgress progress;
    kav::SetCardProgress(&progress);
    for (const QString& dll : kav::KavDllNames()) {
        if (!kav::LoadKavDll(dll)) {
            return 1;
        }
    }
    kav::RemoteApplyResult result;
    const int rc = kav::ApplyRemoteUpdateFile(options, result);
    if (rc == 0) {
        std::printf("%s\n", result.statusPath.toLocal8Bit().constData());
    } else {
        if (!result.statusPath.isEmpty()) {
            std::printf("%s\n", result.statusPath.toLocal8Bit().constData());
        }
        std::fprintf(stderr, "kavsim: remote apply: %s\n", result.detail.toUtf8().constData());
    }
    kav::SetCardProgress(nullptr);
    kav::SetUiService(nullptr);
    // 0 applied, 1 failed with its status file, 3 no status file written.
    return rc <= 1 ? rc : 3;
}

}  // namespace kavsim

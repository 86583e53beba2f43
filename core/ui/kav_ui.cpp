#include "core/ui/kav_ui.h"

#include <QtGlobal>

namespace kav {
namespace {

UiService* gService = nullptr;

MsgButton FirstButton(unsigned buttons)
{
    for (unsigned bit = 1; bit <= MsgIgnore; bit <<= 1) {
        if (buttons & bit) {
            return static_cast<MsgButton>(bit);
        }
    }
    return MsgOk;
}

}  // namespace

QString WithExtension(const QString& path, const QString& extension)
{
    return path.endsWith(extension, Qt::CaseInsensitive) ? path : path + extension;
}

UiService& Ui()
{
    if (gService == nullptr) {
        qFatal("No UI service is installed: the program must install one (SetUiService) before it shows anything.");
    }
    return *gService;
}

UiService* SetUiService(UiService* service)
{
    UiService* const previous = gService;
    gService = service;
    return previous;
}

MsgButton ShowMessageBox(const QString& title, const QString& text, MsgIcon icon, unsigned buttons,
                         MsgButton defaultButton)
{
    return Ui().ShowMessage(MessageRequest{title, text, icon, buttons, defaultButton});
}

MsgButton RecordingUiService::ShowMessage(const MessageRequest& request)
{
    m_events.push_back(Event{Event::Message, request, {}, {}, {}});
    if (!m_answers.empty()) {
        MsgButton answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    return request.defaultButton != MsgNone ? request.defaultButton : FirstButton(request.buttons);
}

QString RecordingUiService::ChooseFile(const FileRequest& request)
{
    m_events.push_back(Event{Event::File, {}, request, {}, {}});
    if (m_files.empty()) {
        return {};
    }
    QString path = m_files.front();
    m_files.pop_front();
    return path;
}

bool RecordingUiService::OpenFolder(const QString& folder)
{
    m_events.push_back(Event{Event::Folder, {}, {}, folder, {}});
    return m_openFolderResult;
}

bool RecordingUiService::StartDetached(const QString& program, const QStringList& arguments)
{
    m_events.push_back(Event{Event::Start, {}, {}, program, arguments});
    return m_startResult;
}

std::vector<MessageRequest> RecordingUiService::Messages() const
{
    std::vector<MessageRequest> out;
    for (const Event& e : m_events) {
        if (e.kind == Event::Message) {
            out.push_back(e.message);
        }
    }
    return out;
}

QStringList RecordingUiService::MessageTexts() const
{
    QStringList out;
    for (const Event& e : m_events) {
        if (e.kind == Event::Message) {
            out << e.message.text;
        }
    }
    return out;
}

}  // namespace kav

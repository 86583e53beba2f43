#pragma once
// The one way the programs talk to the person at the screen: message boxes,
// file and folder choosers, and the shell. The Qt implementation shows real
// dialogs; tests install a RecordingUiService that records each request and
// answers from a script.

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace kav {

enum class MsgIcon { None, Information, Warning, Error, Question };

// Buttons are flags so a request can offer several.
enum MsgButton : unsigned {
    MsgNone = 0,
    MsgOk = 0x1,
    MsgCancel = 0x2,
    MsgYes = 0x4,
    MsgNo = 0x8,
    MsgAbort = 0x10,
    MsgRetry = 0x20,
    MsgIgnore = 0x40,
};

struct MessageRequest {
    QString title;
    QString text;
    MsgIcon icon = MsgIcon::None;
    unsigned buttons = MsgOk;
    MsgButton defaultButton = MsgNone;  // MsgNone: the first offered button
};

struct FileRequest {
    // OpenOrNew: an existing file, or the name of a new one in an existing folder.
    enum Kind { Open, OpenOrNew, Save, Folder } kind = Open;
    QString caption;
    QString directory;  // start folder
    QString fileName;   // proposed name (save) or selection
    QString filter;     // Qt filter text, e.g. "CSV (*.csv)"
    // Save: the extension (".csv") that a chosen name gets when it ends in
    // another one; the question before replacing a file is asked for that name.
    QString extension;
};

// The path with the extension appended unless it ends in it already (letter
// case aside): the name that a save request with that extension writes.
[[nodiscard]] QString WithExtension(const QString& path, const QString& extension);

class UiService {
public:
    virtual ~UiService() = default;
    // Shows a message box and returns the button chosen (MsgCancel when closed).
    virtual MsgButton ShowMessage(const MessageRequest& request) = 0;
    // Returns the chosen path, empty when cancelled.
    virtual QString ChooseFile(const FileRequest& request) = 0;
    // Shows a folder in the desktop's file manager; false when no file
    // manager could be asked to open it.
    [[nodiscard]] virtual bool OpenFolder(const QString& folder) = 0;
    // Starts a program without waiting for it.
    virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
};

// The service every routine uses. Programs install the Qt one at start and
// tests a recording one; asking for it when none is installed ends the
// program with a message, since a question nobody sees must not be answered
// silently.
UiService& Ui();
// Installs a service (not owned) or none (nullptr); gives the one installed
// before.
UiService* SetUiService(UiService* service);

// Convenience wrappers that build a MessageRequest.
MsgButton ShowMessageBox(const QString& title, const QString& text, MsgIcon icon, unsigned buttons = MsgOk,
                         MsgButton defaultButton = MsgNone);

// A service that records every request and answers from a script. Answers
// not scripted are the request's default button (or the first offered one).
class RecordingUiService : public UiService {
public:
    struct Event {
        enum Kind { Message, File, Folder, Start } kind;
        MessageRequest message;
        FileRequest file;
        QString path;  // folder opened or program started
        QStringList arguments;
    };

    MsgButton ShowMessage(const MessageRequest& request) override;
    QString ChooseFile(const FileRequest& request) override;
    bool OpenFolder(const QString& folder) override;
    bool StartDetached(const QString& program, const QStringList& arguments) override;

    void PushAnswer(MsgButton answer) { m_answers.push_back(answer); }
    void PushFile(const QString& path) { m_files.push_back(path); }
    void SetStartResult(bool ok) { m_startResult = ok; }
    void SetOpenFolderResult(bool ok) { m_openFolderResult = ok; }

    const std::vector<Event>& Events() const { return m_events; }
    std::vector<MessageRequest> Messages() const;
    // Texts of the messages shown, in order.
    QStringList MessageTexts() const;
    void Clear() { m_events.clear(); }

private:
    std::vector<Event> m_events;
    std::deque<MsgButton> m_answers;
    std::deque<QString> m_files;
    bool m_startResult = true;
    bool m_openFolderResult = true;
};

// Installs a recording service for the life of the scope (tests); the
// service installed before comes back afterwards.
class ScopedRecordingUi {
public:
    ScopedRecordingUi() : m_previous(SetUiService(&service)) {}
    ~ScopedRecordingUi() { SetUiService(m_previous); }
    ScopedRecordingUi(const ScopedRecordingUi&) = delete;
    ScopedRecordingUi& operator=(const ScopedRecordingUi&) = delete;
    RecordingUiService service;

private:
    UiService* m_previous;  // after service: installed once service exists
};

}  // namespace kav

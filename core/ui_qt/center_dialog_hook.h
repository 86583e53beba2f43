#pragma once
// Centres message boxes, file dialogs and the card reader selection window
// over the current message owner when they are shown. The main window holds
// one for its lifetime.

#include <QObject>
#include <QRect>
#include <functional>
#include <optional>

class QWidget;

namespace kav {

// Title of the card library's reader/writer selection window.
inline constexpr char kReaderSelectTitle[] = "認証キーデバイスの選択";

class CenterDialogHook : public QObject {
public:
    // Which windows are moved: the default takes message boxes and file
    // dialogs (and, with `readerSelect`, the reader selection window).
    explicit CenterDialogHook(bool readerSelect = true, QObject* parent = nullptr);
    ~CenterDialogHook() override;
    CenterDialogHook(const CenterDialogHook&) = delete;
    CenterDialogHook& operator=(const CenterDialogHook&) = delete;

    [[nodiscard]] bool IsCentred(const QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Centre(QWidget* window) const;

    bool m_readerSelect;
};

// The desktop's work area, when it can be read.
[[nodiscard]] std::optional<QRect> DesktopWorkArea();

}  // namespace kav

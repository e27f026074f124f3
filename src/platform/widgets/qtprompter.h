#pragma once
// The prompt seam shown with real Qt widgets: message boxes, file and folder
// dialogs, and modal windows. Once one is answered, the keyboard is back with the
// control that had it before.

#include <QPointer>
#include <QSize>
#include <QWidget>

#include "platform/prompts/prompts.h"

class QMessageBox;

namespace widgets {

// Message texts carry "\r" (or "\r\n") as their line break; a message box shows new lines.
QString displayText(const QString& text);

// Gives the keyboard back, once a box, dialog or window made meanwhile is gone, to the
// control that had it as this was made: the window system need not (the window that
// asked may be gone by then, and the window manager may then give it to none of the
// program's windows). When no window of ours had the keyboard at that moment (one just
// closed and the window manager has not yet made the next one active), to the control
// that has it in the window that asks. Only to a control still there and shown, and not
// under another modal window.
class KeyboardReturn {
public:
    KeyboardReturn();
    ~KeyboardReturn();
    KeyboardReturn(const KeyboardReturn&) = delete;
    KeyboardReturn& operator=(const KeyboardReturn&) = delete;

private:
    QPointer<QWidget> keys_;
};

class QtPrompter : public prompts::Prompter {
public:
    prompts::Button message(const QString& text, prompts::MsgType type, prompts::Buttons buttons,
                            prompts::Button defaultButton) override;
    std::optional<QString> openFile(const prompts::FileDialogSpec& dlg) override;
    std::optional<QStringList> openFiles(const prompts::FileDialogSpec& dlg) override;
    std::optional<QString> saveFile(const prompts::FileDialogSpec& dlg) override;
    std::optional<QString> selectFolder(const QString& title, const QString& folder) override;
    // A QDialog runs its own modal loop (exec); any other widget is shown
    // application-modal and waited for until it hides. Returns the result code.
    int showModal(QObject* window) override;

    // The caption of each kind of box ("Error", "Warning", "Information", "Confirmation").
    static QString caption(prompts::MsgType type);

    // Every file dialog opens at this size and leaves its own size here.
    static constexpr QSize kDefaultFileDialogSize{900, 560};
    static QSize FileDialogSize();
    static void SetFileDialogSize(QSize size);  // a size too small to use is ignored
};

}  // namespace widgets

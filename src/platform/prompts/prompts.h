#pragma once
// The prompt seam: every message box, question, file or folder dialog and every
// modal window of the program goes through one Prompter. The program installs
// a Qt implementation; tests install a scripted one.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

namespace prompts {

// Abandons the operation under way without a message; the guard swallows it.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

enum class MsgType { Information, Warning, Error, Confirmation };

enum Button : unsigned {
    NoButton = 0,
    Yes = 1u << 0,
    No = 1u << 1,
    Ok = 1u << 2,
    Cancel = 1u << 3,
    Abort = 1u << 4,
    Retry = 1u << 5,
    Ignore = 1u << 6,
    All = 1u << 7,
};
using Buttons = unsigned;

// What a file dialog is asked for. Filters are Qt filter texts ("Databases (*.gsvn2)").
struct FileDialogSpec {
    QString title;
    QString folder;       // first folder shown
    QString fileName;     // proposed name (save dialogs)
    QStringList filters;  // in order; the first is selected unless selectedFilter says otherwise
    int selectedFilter = 0;
    QString defaultSuffix;
    bool confirmOverwrite = true;  // save dialogs
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box. Line breaks in `text` are "\r" (kept as data); returns the button pressed.
    virtual Button message(const QString& text, MsgType type, Buttons buttons, Button defaultButton) = 0;

    // File and folder dialogs; std::nullopt when the user cancels.
    virtual std::optional<QString> openFile(const FileDialogSpec& dlg) = 0;
    virtual std::optional<QStringList> openFiles(const FileDialogSpec& dlg) = 0;
    virtual std::optional<QString> saveFile(const FileDialogSpec& dlg) = 0;
    virtual std::optional<QString> selectFolder(const QString& title, const QString& folder) = 0;

    // Shows a window modally and returns its result code (the window is a QDialog
    // in the program; tests get the object to drive and answer with a code).
    virtual int showModal(QObject* window) = 0;
};

// The installed prompter. Without one, every prompt throws std::logic_error.
Prompter& prompter();
// Installs `p` (not owned) and returns the one it replaces.
Prompter* setPrompter(Prompter* p);

// Shorthands in the house style.
Button MessageDlg(const QString& text, MsgType type, Buttons buttons, Button defaultButton = NoButton);
void ShowError(const QString& text);              // error box with OK
void ShowInformation(const QString& text);        // information box with OK
bool AskYesNo(const QString& text, MsgType type = MsgType::Confirmation);  // true on Yes
// Shows the refusal as an error box, then abandons the operation silently.
[[noreturn]] void Refuse(const QString& text);

// Runs `fn`; a SilentAbort is swallowed, any other exception is shown in the
// standard error box. Returns false when `fn` did not complete. Every slot, event
// handler and timer callback that can reach the database runs inside it.
bool guard(const std::function<void()>& fn) noexcept;

// The text that the error box shows for an exception in flight (for logs and tests).
QString describeCurrentException();

}  // namespace prompts

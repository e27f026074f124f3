#pragma once
// A prompter that answers from a queue that the test fills. A prompt with no
// answer queued, or of another kind than the one queued, fails the test at once
// (it throws, so nothing ever blocks waiting for a user).

#include <deque>
#include <functional>
#include <variant>

#include "platform/prompts/prompts.h"
#include "support/printers.h"

namespace testing_support {

struct PromptRecord {
    enum Kind { Message, OpenFile, OpenFiles, SaveFile, SelectFolder, Modal } kind;
    QString text;  // message text, dialog title, or the window's class/object name
    prompts::MsgType type = prompts::MsgType::Information;
    prompts::Buttons buttons = 0;
    prompts::Button defaultButton = prompts::NoButton;
    prompts::FileDialogSpec dlg;
};

class ScriptedPrompter : public prompts::Prompter {
public:
    ScriptedPrompter();   // installs itself
    ~ScriptedPrompter() override;  // restores the previous prompter; fails the test if answers are left

    // Queue answers, in the order the prompts will come.
    ScriptedPrompter& answer(prompts::Button b);                 // the next message box
    ScriptedPrompter& answerFile(std::optional<QString> path);   // next open/save file dialog
    ScriptedPrompter& answerFiles(std::optional<QStringList> paths);
    ScriptedPrompter& answerFolder(std::optional<QString> path);
    ScriptedPrompter& answerModal(std::function<int(QObject*)> drive);  // next modal window

    // Every prompt seen so far, in order.
    const std::vector<PromptRecord>& seen() const { return seen_; }
    QStringList messages() const;  // texts of the message boxes seen
    void clearSeen() { seen_.clear(); }
    bool allAnswered() const { return queue_.empty(); }

    prompts::Button message(const QString& text, prompts::MsgType type, prompts::Buttons buttons,
                            prompts::Button defaultButton) override;
    std::optional<QString> openFile(const prompts::FileDialogSpec& dlg) override;
    std::optional<QStringList> openFiles(const prompts::FileDialogSpec& dlg) override;
    std::optional<QString> saveFile(const prompts::FileDialogSpec& dlg) override;
    std::optional<QString> selectFolder(const QString& title, const QString& folder) override;
    int showModal(QObject* window) override;

private:
    using Answer = std::variant<prompts::Button, std::optional<QString>, std::optional<QStringList>,
                                std::function<int(QObject*)>>;
    struct Queued {
        PromptRecord::Kind kind;
        Answer answer;
    };
    Queued take(PromptRecord::Kind kind, const QString& what);

    std::deque<Queued> queue_;
    std::vector<PromptRecord> seen_;
    prompts::Prompter* previous_ = nullptr;
};

}  // namespace testing_support

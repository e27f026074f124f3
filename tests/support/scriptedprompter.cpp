/*
 * Implements a prompter for tests that records each prompt and answers it from a queue filled in
 * advance. Each prompt method first appends a PromptRecord to seen_; take then pops the front
 * answer if its kind fits, and otherwise reports a failure and throws. Construction installs the
 * object as the current prompter and destruction puts the previous one back, so nested objects
 * must be destroyed in reverse order of creation. Answers left over at destruction fail the test.
 */
#include "support/scriptedprompter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace testing_support {

namespace {
const char* kindName(PromptRecord::Kind k) {
    switch (k) {
        case PromptRecord::Message: return "message box";
        case PromptRecord::OpenFile: return "open-file dialog";
        case PromptRecord::OpenFiles: return "open-files dialog";
        case PromptRecord::SaveFile: return "save-file dialog";
        case PromptRecord::SelectFolder: return "folder dialog";
        case PromptRecord::Modal: return "modal window";
    }
    // Reached only for a value outside the enum.
    return "?";
}
}  // namespace

ScriptedPrompter::ScriptedPrompter() { previous_ = prompts::setPrompter(this); }

ScriptedPrompter::~ScriptedPrompter() {
    prompts::setPrompter(previous_);
    // Answers still queued mean the code under test showed fewer prompts than the test expected.
    if (!queue_.empty()) {
        ADD_FAILURE() << queue_.size() << " queued prompt answer(s) never used; first one for a "
                      << kindName(queue_.front().kind);
    }
}

ScriptedPrompter& ScriptedPrompter::answer(prompts::Button b) {
    // Each answer method pairs a kind with the variant alternative that the matching prompt method
    // reads, so std::get below finds it.
    queue_.push_back({PromptRecord::Message, b});
    return *this;
}
ScriptedPrompter& ScriptedPrompter::answerFile(std::optional<QString> path) {
    queue_.push_back({PromptRecord::OpenFile, std::move(path)});
    return *this;
}
ScriptedPrompter& ScriptedPrompter::answerFiles(std::optional<QStringList> paths) {
    queue_.push_back({PromptRecord::OpenFiles, std::move(paths)});
    return *this;
}
ScriptedPrompter& ScriptedPrompter::answerFolder(std::optional<QString> path) {
    queue_.push_back({PromptRecord::SelectFolder, std::move(path)});
    return *this;
}
ScriptedPrompter& ScriptedPrompter::answerModal(std::function<int(QObject*)> drive) {
    queue_.push_back({PromptRecord::Modal, std::move(drive)});
    return *this;
}

QStringList ScriptedPrompter::messages() const {
    QStringList out;
    for (const auto& r : seen_)
        if (r.kind == PromptRecord::Message) out << r.text;
    return out;
}

ScriptedPrompter::Queued ScriptedPrompter::take(PromptRecord::Kind kind, const QString& what) {
    // Open and save file dialogs share one kind of answer.
    auto compatible = [kind](PromptRecord::Kind queued) {
        if (queued == kind) return true;
        return queued == PromptRecord::OpenFile && kind == PromptRecord::SaveFile;
    };
    // A mismatch fails the test and throws instead of returning, so the code under test never
    // waits on a missing answer; for example, a queued message-box answer met by an open-file
    // dialog titled Open reports Unexpected open-file dialog: Open (queued answer is for a message
    // box).
    if (queue_.empty() || !compatible(queue_.front().kind)) {
        const std::string msg = std::string("Unexpected ") + kindName(kind) + ": " + what.toStdString() +
                                (queue_.empty() ? " (no answer queued)"
                                                : std::string(" (queued answer is for a ") +
                                                      kindName(queue_.front().kind) + ")");
        ADD_FAILURE() << msg;
        throw std::logic_error(msg);
    }
    // Only a matching answer is removed, so after a mismatch the queue is left as it was.
    Queued q = std::move(queue_.front());
    queue_.pop_front();
    return q;
}

prompts::Button ScriptedPrompter::message(const QString& text, prompts::MsgType type, prompts::Buttons buttons,
                                          prompts::Button defaultButton) {
    // The prompt is recorded before take, so it appears in seen() even when no answer fits.
    seen_.push_back({PromptRecord::Message, text, type, buttons, defaultButton, {}});
    return std::get<prompts::Button>(take(PromptRecord::Message, text).answer);
}

std::optional<QString> ScriptedPrompter::openFile(const prompts::FileDialogSpec& dlg) {
    seen_.push_back({PromptRecord::OpenFile, dlg.title, {}, 0, prompts::NoButton, dlg});
    return std::get<std::optional<QString>>(take(PromptRecord::OpenFile, dlg.title).answer);
}

std::optional<QStringList> ScriptedPrompter::openFiles(const prompts::FileDialogSpec& dlg) {
    seen_.push_back({PromptRecord::OpenFiles, dlg.title, {}, 0, prompts::NoButton, dlg});
    return std::get<std::optional<QStringList>>(take(PromptRecord::OpenFiles, dlg.title).answer);
}

std::optional<QString> ScriptedPrompter::saveFile(const prompts::FileDialogSpec& dlg) {
    seen_.push_back({PromptRecord::SaveFile, dlg.title, {}, 0, prompts::NoButton, dlg});
    return std::get<std::optional<QString>>(take(PromptRecord::SaveFile, dlg.title).answer);
}

std::optional<QString> ScriptedPrompter::selectFolder(const QString& title, const QString& folder) {
    // Folder prompts are recorded with their title and folder in a dialog spec, like the file
    // dialogs.
    prompts::FileDialogSpec dlg;
    dlg.title = title;
    dlg.folder = folder;
    seen_.push_back({PromptRecord::SelectFolder, title, {}, 0, prompts::NoButton, dlg});
    return std::get<std::optional<QString>>(take(PromptRecord::SelectFolder, title).answer);
}

int ScriptedPrompter::showModal(QObject* window) {
    // A null window is recorded as (null); the queued function receives the window, and its return
    // becomes the modal result.
    const QString name = window ? QString::fromUtf8(window->metaObject()->className()) : QStringLiteral("(null)");
    seen_.push_back({PromptRecord::Modal, name, {}, 0, prompts::NoButton, {}});
    auto drive = std::get<std::function<int(QObject*)>>(take(PromptRecord::Modal, name).answer);
    return drive(window);
}

}  // namespace testing_support

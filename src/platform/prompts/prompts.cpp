/*
 * Routes every shorthand dialog through the single installed Prompter, held as an unowned pointer.
 * guard() is the catch-all that turns exceptions into one error box.
 */
#include "platform/prompts/prompts.h"

#include <exception>

namespace prompts {

namespace {
Prompter* g_prompter = nullptr;
}

Prompter& prompter() {
    if (!g_prompter) throw std::logic_error("No prompter installed");
    return *g_prompter;
}

Prompter* setPrompter(Prompter* p) {
    Prompter* old = g_prompter;
    g_prompter = p;
    return old;
}

Button MessageDlg(const QString& text, MsgType type, Buttons buttons, Button defaultButton) {
    return prompter().message(text, type, buttons, defaultButton);
}

void ShowError(const QString& text) { MessageDlg(text, MsgType::Error, Ok, Ok); }

void ShowInformation(const QString& text) { MessageDlg(text, MsgType::Information, Ok, Ok); }

// Only a Yes answer is true: No, or any other button a prompter returns, reads as false.
bool AskYesNo(const QString& text, MsgType type) { return MessageDlg(text, type, Yes | No, Yes) == Yes; }

void Refuse(const QString& text) {
    ShowError(text);
    throw SilentAbort();
}

// Must be called inside a catch block, since it rethrows the exception in flight to read its text.
QString describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool guard(const std::function<void()>& fn) noexcept {
    try {
        fn();
        return true;
    } catch (const SilentAbort&) {
        return false;
    } catch (...) {
        const QString text = describeCurrentException();
        // ShowError itself throws when no prompter is installed; that is swallowed so that guard
        // stays noexcept.
        try {
            ShowError(text);
        } catch (...) {
            // No way left to tell the user; never let it cross Qt code.
        }
        return false;
    }
}

}  // namespace prompts

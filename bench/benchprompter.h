#pragma once
// No prompt may block a benchmark: every question is answered at once, with the
// answer given (Ok unless said otherwise), and every message is written to stderr.

#include <cstdio>
#include <optional>

#include "platform/prompts/prompts.h"

class BenchPrompter : public prompts::Prompter {
public:
    explicit BenchPrompter(prompts::Button answer = prompts::Ok) : answer_(answer) {}
    prompts::Button message(const QString& text, prompts::MsgType, prompts::Buttons, prompts::Button) override {
        if (answer_ == prompts::Ok) std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return answer_;
    }
    std::optional<QString> openFile(const prompts::FileDialogSpec&) override { return std::nullopt; }
    std::optional<QStringList> openFiles(const prompts::FileDialogSpec&) override { return std::nullopt; }
    std::optional<QString> saveFile(const prompts::FileDialogSpec&) override { return std::nullopt; }
    std::optional<QString> selectFolder(const QString&, const QString&) override { return std::nullopt; }
    int showModal(QObject*) override { return 0; }

private:
    prompts::Button answer_;
};

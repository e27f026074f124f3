#pragma once
// Runs a step when a scope ends, also on the way out of a failure; a failure of
// the step itself is shown (prompts::guard), never thrown from the destructor.

#include <functional>
#include <utility>

#include "platform/prompts/prompts.h"

class TAtExit {
public:
    explicit TAtExit(std::function<void()> fn) : fn_(std::move(fn)) {}
    ~TAtExit() { prompts::guard(fn_); }
    TAtExit(const TAtExit&) = delete;
    TAtExit& operator=(const TAtExit&) = delete;

private:
    std::function<void()> fn_;
};

/*
 * Keeps one handler per exchange command in a function-local static map that is created on first
 * use. Installing a handler replaces any earlier one, an empty handler erases the entry, and
 * running a command looks its handler up by command.
 */
#include "workspace/commandhandlers.h"

#include <map>

namespace {

std::map<TExchangeCommand, TExchangeCommandHandler>& handlers() {
    static std::map<TExchangeCommand, TExchangeCommandHandler> installed;
    return installed;
}

}  // namespace

void SetExchangeCommandHandler(TExchangeCommand command, TExchangeCommandHandler handler) {
    // An empty function is erased instead of stored, so HasExchangeCommandHandler reports false
    // for it.
    if (handler)
        handlers()[command] = std::move(handler);
    else
        handlers().erase(command);
}

bool HasExchangeCommandHandler(TExchangeCommand command) {
    return handlers().count(command) != 0;
}

bool RunExchangeCommand(TExchangeCommand command, TfrmMain& Main) {
    const auto found = handlers().find(command);
    if (found == handlers().end()) return false;
    // A copy: the handler may replace itself while it runs.
    const TExchangeCommandHandler handler = found->second;
    handler(Main);
    return true;
}

void ClearExchangeCommandHandlers() {
    handlers().clear();
}

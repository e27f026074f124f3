#pragma once
// Shows a window of class T modally through the prompt seam and frees it when
// the showing ends, also when it freed itself on closing or an error left the showing.

#include <QPointer>
#include <utility>

#include "platform/prompts/prompts.h"
#include "workspace/formbase.h"

template <class T, class... A>
int ShowModalForm(A&&... args) {
    struct TFreeWindow {
        QPointer<T> window;
        ~TFreeWindow() { delete window.data(); }
    } form{CreateForm<T>(std::forward<A>(args)...)};
    return prompts::prompter().showModal(form.window);
}

#pragma once
// Key preview: a window that previews keys sees each key press and release
// before the focused control inside it does, and may swallow the key.

#include <QKeyEvent>
#include <QWidget>

namespace widgets {

class KeyPreviewer {
public:
    virtual ~KeyPreviewer() = default;
    virtual bool keyPreviewEnabled() const = 0;
    // Runs before the focused control; true swallows the key.
    virtual bool previewKey(QKeyEvent* event) = 0;
};

// Installs the application-wide filter that delivers previews (once; later calls do nothing).
void installKeyPreview();

// True when `event` has already been previewed by `previewer` on its way to a
// control inside it (so the window's own key handler must not act on it twice).
bool wasPreviewedBy(const QEvent* event, const KeyPreviewer* previewer);

// Whether a key event is one of a held key's repeats: flagged so by the platform,
// or a press that comes with the very time of the release of the same key just
// before it (X sends each repeat as such a pair, and the pair is not always seen
// together), a release that came later than its key's press. Only events with a
// time can be told so; watchKeyRepeats must run first.
bool isKeyRepeat(const QKeyEvent* event);

// Starts following the key presses and releases that isKeyRepeat compares with (once; later calls do nothing).
void watchKeyRepeats();

}  // namespace widgets

#include "platform/widgets/keypreview.h"

#include <QApplication>
#include <QPointer>
#include <vector>

namespace widgets {

namespace {

// The last key pressed and the last released, and when: noted before any filter may take them.
struct LastKeys {
    int pressed = 0;
    quint64 pressedAt = 0;
    int released = 0;
    quint64 releasedAt = 0;
    // False for a release of the very time of its key's press: a click, not a key held down.
    bool releasedAfterItsPress = false;
};

LastKeys& lastKeys() {
    static LastKeys last;
    return last;
}

void noteKey(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    LastKeys& last = lastKeys();
    if (event->type() == QEvent::KeyPress) {
        last.pressed = key->key();
        last.pressedAt = key->timestamp();
    } else if (event->type() == QEvent::KeyRelease) {
        last.released = key->key();
        last.releasedAt = key->timestamp();
        last.releasedAfterItsPress = !(last.pressed == key->key() && last.pressedAt == key->timestamp());
    }
}

// Qt hands a key event that a control ignores on to the control's parents, and
// every hand-over passes the application filters again. The filter remembers
// the event it is following and who has seen it, so each key is previewed once,
// at its first receiver.
class KeyPreviewFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        noteKey(event);  // this filter may take it from the watch
        if (!watched->isWidgetType()) return false;
        auto* receiver = static_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);

        if (event == event_ && event->type() == type_ && key->key() == key_ && receiver_ &&
            receiver_->parentWidget() == receiver) {
            receiver_ = receiver;  // handed on to the parent: already previewed
            return false;
        }
        event_ = event;
        type_ = event->type();
        key_ = key->key();
        receiver_ = receiver;
        previewers_.clear();

        // The windows around the receiver, innermost first, up to the receiver's
        // own top-level window: a dialog or menu opened from a window is a window
        // of its own, and its keys are not the opener's. A window is not previewed
        // for keys sent to itself (its own handler sees those).
        for (QWidget* w = receiver->isWindow() ? nullptr : receiver->parentWidget(); w;
             w = w->isWindow() ? nullptr : w->parentWidget()) {
            auto* previewer = dynamic_cast<KeyPreviewer*>(w);
            if (!previewer || !previewer->keyPreviewEnabled()) continue;
            previewers_.push_back(previewer);
            const bool accepted = event->isAccepted();
            if (previewer->previewKey(key)) {
                event->accept();
                return true;
            }
            event->setAccepted(accepted);
        }
        return false;
    }

    bool previewed(const QEvent* event, const KeyPreviewer* previewer) const {
        if (event != event_) return false;
        for (const KeyPreviewer* p : previewers_)
            if (p == previewer) return true;
        return false;
    }

private:
    const QEvent* event_ = nullptr;
    QEvent::Type type_ = QEvent::None;
    int key_ = 0;
    QPointer<QWidget> receiver_;
    std::vector<const KeyPreviewer*> previewers_;
};

class KeyReleaseWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) noteKey(event);
        return false;
    }
};

QPointer<KeyReleaseWatch>& theWatch() {
    static QPointer<KeyReleaseWatch> watch;
    return watch;
}

QPointer<KeyPreviewFilter>& theFilter() {
    static QPointer<KeyPreviewFilter> filter;
    return filter;
}

}  // namespace

void installKeyPreview() {
    if (theFilter() || !QCoreApplication::instance()) return;
    auto* filter = new KeyPreviewFilter(QCoreApplication::instance());  // owned by the application
    QCoreApplication::instance()->installEventFilter(filter);
    theFilter() = filter;
}

bool wasPreviewedBy(const QEvent* event, const KeyPreviewer* previewer) {
    return theFilter() && theFilter()->previewed(event, previewer);
}

bool isKeyRepeat(const QKeyEvent* event) {
    if (event->isAutoRepeat()) return true;
    // A held key's repeat comes a while after the press it follows; two clicks of one
    // time (as a program may send them) are two presses.
    const LastKeys& last = lastKeys();
    return event->type() == QEvent::KeyPress && event->timestamp() != 0 && event->key() == last.released &&
           event->timestamp() == last.releasedAt && last.releasedAfterItsPress;
}

void watchKeyRepeats() {
    if (theWatch() || !QCoreApplication::instance()) return;
    auto* watch = new KeyReleaseWatch(QCoreApplication::instance());  // owned by the application
    QCoreApplication::instance()->installEventFilter(watch);
    theWatch() = watch;
}

}  // namespace widgets

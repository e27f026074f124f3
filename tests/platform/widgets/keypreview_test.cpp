// Key preview: the window sees a key before the focused control, once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

#include "platform/widgets/keypreview.h"

namespace {

class PreviewWindow : public QWidget, public widgets::KeyPreviewer {
public:
    PreviewWindow() {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
        widgets::installKeyPreview();
    }
    bool keyPreviewEnabled() const override { return enabled; }
    bool previewKey(QKeyEvent* e) override {
        if (e->type() == QEvent::KeyPress) previewed << e->key();
        return e->key() == Qt::Key_F5;  // the window's own key
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!widgets::wasPreviewedBy(e, this)) ownHandler << e->key();
        QWidget::keyPressEvent(e);
    }

    QLineEdit* edit = nullptr;
    bool enabled = true;
    QList<int> previewed;
    QList<int> ownHandler;  // keys that reached the window without a preview
};

TEST(KeyPreviewTest, TheWindowSeesKeysFirstSwallowsItsOwnAndPreviewsEachKeyOnce) {
    PreviewWindow w;
    QTest::keyClicks(w.edit, "ab");
    QTest::keyClick(w.edit, Qt::Key_F5);
    QTest::keyClick(w.edit, Qt::Key_F6);  // ignored by the edit: handed on to the window
    EXPECT_EQ(w.edit->text(), "ab");
    EXPECT_EQ(w.previewed, (QList<int>{Qt::Key_A, Qt::Key_B, Qt::Key_F5, Qt::Key_F6}));
    EXPECT_TRUE(w.ownHandler.isEmpty());

    // A key sent to the window itself is its own handler's business.
    QTest::keyClick(&w, Qt::Key_F7);
    EXPECT_EQ(w.previewed.size(), 4);
    EXPECT_EQ(w.ownHandler, QList<int>{Qt::Key_F7});
}

TEST(KeyPreviewTest, WithoutPreviewKeysGoToTheControl) {
    PreviewWindow w;
    w.enabled = false;
    QTest::keyClick(w.edit, Qt::Key_F5);
    QTest::keyClicks(w.edit, "x");
    EXPECT_TRUE(w.previewed.isEmpty());
    EXPECT_EQ(w.edit->text(), "x");
    EXPECT_EQ(w.ownHandler, QList<int>{Qt::Key_F5});
}

TEST(KeyPreviewTest, KeysOfADialogOpenedFromTheWindowAreNotPreviewedByIt) {
    // A message box or dialog parented to a window: its Return must not press
    // the window's default button behind it.
    PreviewWindow w;
    QDialog dialog(&w);
    auto* edit = new QLineEdit(&dialog);
    QTest::keyClick(edit, Qt::Key_F5);
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(w.previewed.isEmpty());
}

// A held key's repeats, flagged by the platform or as X sends them (a release and a
// press of one time, a while after the key went down), told from presses of their own.
TEST(KeyRepeatTest, RepeatsAreToldFromPressesByTheirFlagOrTheirTimes) {
    struct Probe : QWidget {
        bool lastPressRepeats = false;
        void keyPressEvent(QKeyEvent* e) override { lastPressRepeats = widgets::isKeyRepeat(e); }
    };
    struct Key {
        QEvent::Type type;
        quint64 time;
        bool flagged = false;
        Qt::Key key = Qt::Key_Escape;
    };
    const auto press = QEvent::KeyPress, release = QEvent::KeyRelease;
    struct Case {
        const char* name;
        std::vector<Key> keys;
        bool repeat;  // whether the last press is a repeat
    };
    const Case cases[] = {
        {"flagged by the platform", {{press, 100, true}}, true},
        {"a release and a press of one time, held since", {{press, 100}, {release, 760}, {press, 760}}, true},
        {"the next such pair", {{press, 100}, {release, 760}, {press, 760}, {release, 793}, {press, 793}}, true},
        {"such a pair whose press went elsewhere", {{release, 760}, {press, 760}}, true},
        {"a press a moment after the release", {{press, 100}, {release, 180}, {press, 181}}, false},
        {"two clicks of one time, as a program sends them", {{press, 500}, {release, 500}, {press, 500}}, false},
        {"another key's release of that time",
         {{press, 100, false, Qt::Key_A}, {release, 200, false, Qt::Key_A}, {press, 200}},
         false},
        {"keys without a time", {{press, 0}, {release, 0}, {press, 0}}, false},
    };
    widgets::watchKeyRepeats();
    Probe w;
    quint64 offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offset += 10000;  // no case meets the times of the one before
        for (const Key& k : c.keys) {
            QKeyEvent e(k.type, k.key, Qt::NoModifier, QString(), k.flagged);
            e.setTimestamp(k.time ? k.time + offset : 0);
            QApplication::sendEvent(&w, &e);
        }
        EXPECT_EQ(w.lastPressRepeats, c.repeat);
    }
}

}  // namespace

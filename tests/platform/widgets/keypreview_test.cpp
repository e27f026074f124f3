// Key preview: the window sees a key before the focused control, once.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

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

}  // namespace

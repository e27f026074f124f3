#include "platform/widgets/qtprompter.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTreeView>

#include "platform/widgets/keypreview.h"

namespace widgets {

namespace {

struct ButtonEntry {
    prompts::Button button;
    QMessageBox::StandardButton standard;  // NoButton: a button of our own
    const char* text;                      // caption for our own buttons
};

// In the order the buttons are added.
const ButtonEntry kButtons[] = {
    {prompts::Yes, QMessageBox::Yes, nullptr},       {prompts::No, QMessageBox::No, nullptr},
    {prompts::Ok, QMessageBox::Ok, nullptr},         {prompts::Cancel, QMessageBox::Cancel, nullptr},
    {prompts::Abort, QMessageBox::Abort, nullptr},   {prompts::Retry, QMessageBox::Retry, nullptr},
    {prompts::Ignore, QMessageBox::Ignore, nullptr}, {prompts::All, QMessageBox::NoButton, "&All"},
};

QMessageBox::Icon iconFor(prompts::MsgType type) {
    switch (type) {
        case prompts::MsgType::Information:
            return QMessageBox::Information;
        case prompts::MsgType::Warning:
            return QMessageBox::Warning;
        case prompts::MsgType::Error:
            return QMessageBox::Critical;
        case prompts::MsgType::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The window that asks: the modal one, else the active one, else (the desktop
// or another program has the focus) the program's own window that is showing,
// so that the box stands over it and goes with it.
QWidget* dialogParent() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen) return w;
    }
    return nullptr;
}

// The control that has the keyboard. When no window of ours has it at this moment
// (a dialog just closed and the window manager has not yet made the next window
// active), the control that has it in the window that asks: it has it again once
// that window is active.
QWidget* keyboardNow() {
    if (QWidget* keys = QApplication::focusWidget()) return keys;
    QWidget* owner = dialogParent();
    if (!owner) return nullptr;
    return owner->focusWidget() ? owner->focusWidget() : owner;
}

// The repeats of a key held down as a box comes up answer nothing: only a key
// pressed while it is up does.
class HeldKeysIgnored : public QObject {
public:
    explicit HeldKeysIgnored(const QWidget* box) : box_(box) {
        watchKeyRepeats();
        qApp->installEventFilter(this);
    }
    HeldKeysIgnored(const HeldKeysIgnored&) = delete;
    HeldKeysIgnored& operator=(const HeldKeysIgnored&) = delete;
    ~HeldKeysIgnored() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        const auto* w = qobject_cast<QWidget*>(watched);
        return w && w->window() == box_ && isKeyRepeat(static_cast<QKeyEvent*>(event));
    }

private:
    const QWidget* box_;
};

// The file dialogs' size: the last one's, at first one where names, sizes and
// dates read whole. The program keeps it from one run to the next.
QSize& fileDialogSize() {
    static QSize size = QtPrompter::kDefaultFileDialogSize;
    return size;
}

int runFileDialog(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(fileDialogSize());
    if (auto* view = dialog.findChild<QTreeView*>()) {
        // The name takes what the size, type and date leave.
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int i = 1; i < header->count(); ++i) header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    }
    const int result = dialog.exec();
    fileDialogSize() = dialog.size();
    return result;
}

void applyCommon(QFileDialog& dialog, const prompts::FileDialogSpec& dlg) {
    dialog.setWindowTitle(dlg.title);
    if (!dlg.folder.isEmpty()) dialog.setDirectory(dlg.folder);
    if (!dlg.filters.isEmpty()) {
        dialog.setNameFilters(dlg.filters);
        const int i = dlg.selectedFilter >= 0 && dlg.selectedFilter < dlg.filters.size() ? dlg.selectedFilter : 0;
        dialog.selectNameFilter(dlg.filters.at(i));
    }
    if (!dlg.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(dlg.defaultSuffix);
}

}  // namespace

KeyboardReturn::KeyboardReturn() : keys_(keyboardNow()) {}

KeyboardReturn::~KeyboardReturn() {
    QWidget* keys = keys_;
    if (!keys || !keys->isVisible() || !keys->isEnabled()) return;
    QWidget* top = keys->window();
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != top) return;
    if (!top->isActiveWindow()) top->activateWindow();
    keys->setFocus(Qt::OtherFocusReason);
}

QString displayText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString QtPrompter::caption(prompts::MsgType type) {
    switch (type) {
        case prompts::MsgType::Information:
            return QStringLiteral("Information");
        case prompts::MsgType::Warning:
            return QStringLiteral("Warning");
        case prompts::MsgType::Error:
            return QStringLiteral("Error");
        case prompts::MsgType::Confirmation:
            return QStringLiteral("Confirmation");
    }
    return {};
}

prompts::Button QtPrompter::message(const QString& text, prompts::MsgType type, prompts::Buttons buttons,
                                    prompts::Button defaultButton) {
    const KeyboardReturn keys;
    QMessageBox box(iconFor(type), caption(type), displayText(text), QMessageBox::NoButton, dialogParent());
    box.setTextFormat(Qt::PlainText);
    if (buttons == 0) buttons = prompts::Ok;
    std::vector<std::pair<QAbstractButton*, prompts::Button>> added;
    for (const ButtonEntry& b : kButtons) {
        if (!(buttons & b.button)) continue;
        QAbstractButton* button = nullptr;
        if (b.standard != QMessageBox::NoButton)
            button = box.addButton(b.standard);
        else
            button = box.addButton(QString::fromLatin1(b.text), QMessageBox::AcceptRole);
        added.emplace_back(button, b.button);
        if (b.button == defaultButton)
            if (auto* push = qobject_cast<QPushButton*>(button)) box.setDefaultButton(push);
    }
    // A short message makes a narrow box, and the window manager then cuts its
    // title ("Infor...tion"): keep the box wide enough for the title and the
    // frame's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) * 5 / 4 + 160;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    const HeldKeysIgnored held(&box);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, which] : added)
        if (button == clicked) return which;
    return prompts::NoButton;
}

std::optional<QString> QtPrompter::openFile(const prompts::FileDialogSpec& dlg) {
    const KeyboardReturn keys;
    QFileDialog dialog(dialogParent());
    applyCommon(dialog, dlg);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (runFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QStringList> QtPrompter::openFiles(const prompts::FileDialogSpec& dlg) {
    const KeyboardReturn keys;
    QFileDialog dialog(dialogParent());
    applyCommon(dialog, dlg);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (runFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> QtPrompter::saveFile(const prompts::FileDialogSpec& dlg) {
    const KeyboardReturn keys;
    QFileDialog dialog(dialogParent());
    applyCommon(dialog, dlg);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !dlg.confirmOverwrite);
    if (!dlg.fileName.isEmpty()) dialog.selectFile(dlg.fileName);
    if (runFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtPrompter::selectFolder(const QString& title, const QString& folder) {
    const KeyboardReturn keys;
    QFileDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (runFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

int QtPrompter::showModal(QObject* window) {
    const KeyboardReturn keys;
    if (auto* dialog = qobject_cast<QDialog*>(window)) return dialog->exec();
    auto* widget = qobject_cast<QWidget*>(window);
    if (!widget) throw std::logic_error("showModal needs a window");
    // A plain widget: application-modal until it hides (or is destroyed).
    QPointer<QWidget> guard(widget);
    widget->setWindowModality(Qt::ApplicationModal);
    widget->show();
    QEventLoop loop;
    struct Watcher : QObject {
        QEventLoop* loop;
        explicit Watcher(QEventLoop* l) : loop(l) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) loop->quit();
            return false;
        }
    } watcher(&loop);
    widget->installEventFilter(&watcher);
    QObject::connect(widget, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (widget->isVisible()) loop.exec(QEventLoop::DialogExec);
    if (guard) {
        guard->removeEventFilter(&watcher);
        guard->setWindowModality(Qt::NonModal);
    }
    return 0;
}

QSize QtPrompter::FileDialogSize() {
    return fileDialogSize();
}

void QtPrompter::SetFileDialogSize(QSize size) {
    if (size.width() >= 300 && size.height() >= 200) fileDialogSize() = size;
}

}  // namespace widgets

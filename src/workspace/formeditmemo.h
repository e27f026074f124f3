#pragma once
// The long-text window of the run: a text editor (OK/Cancel) or a read-only
// report viewer (Copy/Close). Created at start-up, hidden between uses.

#include <QPlainTextEdit>
#include <QPushButton>
#include <memory>

#include "workspace/formbase.h"

class TfrmEditMemo : public TfrmBase {
    Q_OBJECT
public:
    ~TfrmEditMemo() override;

    QWidget* pnlBottom = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnCopy = nullptr;
    QPlainTextEdit* TheMemo = nullptr;

    bool ViewerMode = false;  // read-only report viewer instead of editor
    QString MemoCaption;      // the caption for this use; empty: the default caption

    void btnCopyClick();

protected:
    explicit TfrmEditMemo(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormShow() override;
    void FormClose(TCloseAction& Action) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool TheMemoKeyDown(QKeyEvent* event);
};

// The one long-text window of the run; null when there is none.
extern TfrmEditMemo* frmEditMemo;

// The long-text window of the run, or else one made for this use and kept in `Own`.
TfrmEditMemo* EditMemoWindow(std::unique_ptr<TfrmEditMemo>& Own);

// Shows a text read-only in the long-text window (with its Copy button) until
// the user closes it; the window is emptied and back in edit mode afterwards.
void ShowTextInViewer(const QString& Text);

#pragma once
// The progress window: shown without blocking while a long operation runs,
// with a message and, when asked for, a Cancel button that the operation checks.

#include <QLabel>
#include <QPushButton>

#include "workspace/formbase.h"

class TfrmMessage : public TfrmBase {
    Q_OBJECT
public:
    QPushButton* btnCancel = nullptr;
    QLabel* lblMessage = nullptr;

    bool DisplayCancel() const { return displayCancel_; }
    void SetDisplayCancel(bool Value);
    void SetMessage(const QString& Text);
    bool Cancelled() const { return cancelled_; }
    // Shows the window without blocking and lets events run until it has been drawn.
    void ShowDrawn();

    void btnCancelClick();

protected:
    explicit TfrmMessage(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    bool FormKeyDown(QKeyEvent* event) override;

private:
    bool displayCancel_ = false;
    bool cancelled_ = false;
};

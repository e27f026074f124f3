#pragma once
// The support e-mail window (Help > Send Email): the kind of message, the
// user's address, the message, an optional file and, on request, a description
// of the open database; sent to the maker's support address through the relay.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "workspace/formbase.h"

class TfrmSendEmail : public TfrmBase {
    Q_OBJECT
public:
    QComboBox* cmbTypeOfEmail = nullptr;
    QLineEdit* edtFromEmailAddress = nullptr;
    QPlainTextEdit* memoEmailBody = nullptr;
    QCheckBox* chbSendDatabaseDetails = nullptr;
    QToolButton* btnAttachFile = nullptr;
    QLabel* lblFileToAttach = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnAttachFileClick();
    // Sends the mail beside the window, which stays drawn; Cancel, Escape or
    // the frame's Close button stop it, leaving the window as it was.
    void btnOkClick();
    // Stops the sending under way; without one, closes the window (Cancel).
    void btnCancelClick();
    void ToggleControlsEnabled(bool Enable) override;
    bool Sending = false;
    bool CancelRequested = false;
    // The message's body: the user's text, the program and the computer, and
    // (when asked for and a database is open) the database section.
    QString ComposeBody();

protected:
    explicit TfrmSendEmail(QWidget* parent = nullptr);
    void FormCreate() override;
    bool FormKeyDown(QKeyEvent* event) override;
    void FormCloseQuery(bool& CanClose) override;

private:
    void CheckInputs();
    // The description of the open database, appended to `Body` line by line, so
    // that a failure part-way leaves what was built.
    void AppendDatabaseDetails(QString& Body);
};

// Help > Send Email: shows the window modally.
void miHelpSendEmailClick(QWidget* owner);

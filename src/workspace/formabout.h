#pragma once
// The About window: program name, version and build date, and the maker's
// contact addresses, each of which opens a new mail to it when clicked.

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "workspace/formbase.h"

class TfrmAbout : public TfrmBase {
    Q_OBJECT
public:
    QFrame* Panel1 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    std::vector<QLabel*> ContactLabels;  // one e-mail address each
    QPushButton* btnOk = nullptr;

    // Opens a new mail to the address that `Sender` shows.
    void SendEmail(QLabel* Sender);

    // The mail link for an address ("mailto:" + address + the fixed subject).
    static QString MailLink(const QString& address);

protected:
    explicit TfrmAbout(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormShow() override;
    bool FormKeyDown(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The About command: shows the About window modally, owned by `owner`.
void miHelpAboutClick(QWidget* owner);

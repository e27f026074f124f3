#pragma once
// The What's New window: the release history, and whether to show it again at
// the next start of this version.

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "workspace/formbase.h"

class TfrmWhatsNew : public TfrmBase {
    Q_OBJECT
public:
    QWidget* pnlLeft = nullptr;
    QWidget* pnlRight = nullptr;
    QWidget* pnlBottom = nullptr;
    QPlainTextEdit* memoWhatsNew = nullptr;
    QPushButton* btnOk = nullptr;
    QCheckBox* chbShowWhatsNewAtStartup = nullptr;

    // The release history, newest first.
    static QString ReleaseHistory();

protected:
    explicit TfrmWhatsNew(QWidget* parent = nullptr);
    void FormCreate() override;
    void FormDestroy() override;
};

// Shows the What's New window modally, owned by `owner`, when the user has not
// turned it off for this version.
void ShowWhatsNewIfWanted(QWidget* owner);

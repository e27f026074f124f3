#pragma once
// The find prompt of the run: asks for the text to find. Created at start-up and
// hidden between uses, so the typed text stays from one search to the next.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "workspace/formbase.h"

class TfrmFind : public TfrmBase {
    Q_OBJECT
public:
    ~TfrmFind() override;

    QLabel* Label1 = nullptr;
    QLineEdit* edtTextToFind = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    explicit TfrmFind(QWidget* parent = nullptr);
    void FormShow() override;
};

// The one find prompt of the run; null when there is none.
extern TfrmFind* frmFind;

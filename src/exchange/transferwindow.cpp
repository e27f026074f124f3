/*
 * Builds the shared top of a transfer window and formats byte counts for its progress line.
 */
#include "exchange/transferwindow.h"

#include <cmath>

#include "workspace/formbase.h"

QVBoxLayout* BuildTransferWindow(TfrmBase& Form, QLabel*& lblStatus, QLabel*& lblProgress) {
    Form.ToolBarBase->hide();
    Form.StatusBar1->HideUntilUsed();
    auto* layout = new QVBoxLayout(Form.ClientArea);
    layout->setContentsMargins(12, 10, 12, 10);
    lblStatus = new QLabel(Form.ClientArea);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    lblProgress = new QLabel(Form.ClientArea);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    layout->addWidget(lblProgress);
    return layout;
}

QString KilobytesText(qint64 Bytes) {
    // 1536 bytes is 1.5 KB and shows "2"; 2560 bytes is 2.5 KB and also shows "2", because
    // nearbyint rounds halves to even.
    return QString::number(static_cast<qint64>(std::nearbyint(static_cast<double>(Bytes) / 1024)));
}

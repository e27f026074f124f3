// glossavan: a desktop program for multilingual glossaries.
//
// Start: the information records and the database globals (with the preference
// store), then the main window, the find prompt and the long-text window. The
// event loop runs until the main window closes (which closes the database and
// backs it up). End: the windows are destroyed, each saving its geometry, and
// last the preference store is written and the database globals are freed.
#include <QStringList>
#include <memory>

#include "database/dbroutines.h"
#include "exchange/exportcommands.h"
#include "exchange/formimport.h"
#include "exchange/onlinecommands.h"
#include "platform/os/os.h"
#include "platform/widgets/application.h"
#include "support/qelinfo.h"
#include "workspace/formeditmemo.h"
#include "workspace/formfind.h"
#include "workspace/formmain.h"
#include "workspace/longoperation.h"

namespace {

// The exchange library's commands are installed here as it gains them
// (SetExchangeCommandHandler, workspace/commandhandlers.h).
void InstallExchangeCommands() {
    InstallImportCommands();
    InstallExportCommands();
    InstallOnlineCommands();
}

}  // namespace

int main(int argc, char** argv) {
    widgets::TApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("glossavan"));

    InitInfoRecords();
    os::removeLeftovers();  // what killed runs left half done: files beside exports, appends, temporary folders
    InitDatabaseGlobals();
    InstallExchangeCommands();
    // Another program's lock is waited for with the windows drawn and a Cancel.
    const TLockWaitInSight lockWait;

    int result = 0;
    {
        std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
        main->CommandLineArguments = QApplication::arguments().mid(1);
        std::unique_ptr<TfrmFind> find(CreateForm<TfrmFind>(nullptr));
        frmFind = find.get();
        std::unique_ptr<TfrmEditMemo> editMemo(CreateForm<TfrmEditMemo>(nullptr));
        frmEditMemo = editMemo.get();

        QObject::connect(main.get(), &TfrmMain::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
        main->show();
        result = QApplication::exec();

        main.reset();
        find.reset();
        editMemo.reset();
    }
    DoneDatabaseGlobals();
    return result;
}

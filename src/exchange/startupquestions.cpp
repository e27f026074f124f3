#include "exchange/startupquestions.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <functional>

#include "database/configrec.h"
#include "database/global.h"
#include "database/regprefs.h"
#include "exchange/services.h"
#include "platform/prompts/prompts.h"
#include "support/dateclock.h"
#include "workspace/commandhandlers.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmain.h"

namespace {

// Asks the question of `what` when `every` days have passed since `last`, storing today first.
bool TimeToAsk(int every, QDate last, const std::function<void(QDate)>& store, const QString& what) {
    if (every == 0) return false;
    const QDate today = ClockToday();
    if (last.daysTo(today) < every) return false;
    store(today);
    return prompts::AskYesNo(QStringLiteral("Do You Want To Check For ") + what +
                             QStringLiteral("?  You Will Be Asked Again On (or after) ") +
                             QLocale().toString(today.addDays(every), QLocale::ShortFormat) +
                             QStringLiteral(".\r\rTo Change The Check For ") + what +
                             QStringLiteral(" Frequency, Please Go To Configuration."));
}

}  // namespace

void AskStartupQuestions(TfrmMain& Main) {
    if (g_PathAndDB.isEmpty() || !LoadServices().Configured()) return;
    if (TimeToAsk(Configuration.CheckForUpdatesFrequency, REG_ReadLastCheckForUpdates(), REG_WriteLastCheckForUpdates,
                  QStringLiteral("Updates"))) {
        // The index tab is gone while the check runs (it closes every other window first).
        for (TfrmBase* form : Main.TabForms()) {
            if (form != frmGlossaryIndex) continue;
            const QPointer<TfrmBase> index(form);
            if (!form->close()) return;
            if (index) delete index.data();
        }
        QCoreApplication::processEvents();
        bool quitting = false;
        const QMetaObject::Connection closed =
            QObject::connect(&Main, &TfrmMain::Closed, [&quitting] { quitting = true; });
        prompts::guard([&Main] { RunExchangeCommand(TExchangeCommand::CheckForUpdates, Main); });
        QObject::disconnect(closed);
        // An installer was started: the program is ending. A failed check was
        // shown in its window, and the start-up goes on.
        if (quitting) return;
        Main.miFileGlossaryIndexClick();
    }
    if (TimeToAsk(Configuration.CheckForNewsFrequency, REG_ReadLastCheckForNews(), REG_WriteLastCheckForNews,
                  QStringLiteral("News")))
        RunExchangeCommand(TExchangeCommand::News, Main);
}

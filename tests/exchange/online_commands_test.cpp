// The Help menu's online commands as the program installs them, with the
// services file the program ships: its placeholders mean "not configured".
#include <gtest/gtest.h>

#include "buildinfo.h"
#include "exchange/onlinecommands.h"
#include "exchange/services.h"
#include "onlinefixture.h"
#include "workspace/commandhandlers.h"

namespace {

// Each test starts with the services variable unset and the resources path pointed at the source
// tree, so the services file that is read is the one in the program's resources; the destructor
// restores both values and removes the handlers that the constructor installed.
struct ShippedServicesTest : testing_support::OnlineMainTest {
    QByteArray savedServices = qgetenv("GLOSSAVAN_SERVICES");
    QString savedResources = AppInfo.ResourcesPath;

    ShippedServicesTest() {
        qunsetenv("GLOSSAVAN_SERVICES");
        AppInfo.ResourcesPath = GLOSSAVAN_SOURCE_RESOURCES;
        InstallOnlineCommands();
    }
    ~ShippedServicesTest() override {
        // The handlers are removed so that a later test does not find these online commands still
        // installed.
        ClearExchangeCommandHandlers();
        AppInfo.ResourcesPath = savedResources;
        if (!savedServices.isEmpty()) qputenv("GLOSSAVAN_SERVICES", savedServices);
    }
};

TEST_F(ShippedServicesTest, EveryCommandSaysTheServicesAreNotConfiguredAndNothingIsAsked) {
    EXPECT_EQ(ServicesFilePath(), QString(GLOSSAVAN_SOURCE_RESOURCES) + "services.conf");
    EXPECT_FALSE(LoadServices().Configured());
    // A first start, with both intervals due, asks no question.
    start();
    ASSERT_GT(Configuration.CheckForUpdatesFrequency, 0);
    ASSERT_GT(Configuration.CheckForNewsFrequency, 0);
    // Both check intervals are above zero, so both checks are due at this first start, yet the
    // prompter has seen nothing.
    EXPECT_TRUE(prompter.seen().empty());

    for (TExchangeCommand command : {TExchangeCommand::SendEmail, TExchangeCommand::CheckForUpdates,
                                     TExchangeCommand::UploadDatabase, TExchangeCommand::News}) {
        prompter.clearSeen();
        prompter.answer(prompts::Ok);
        // Ok is queued for the one message each command shows. The exact message list then proves
        // that nothing was asked before it or after it.
        EXPECT_FALSE(prompts::guard([&] { RunExchangeCommand(command, *main); }));
        EXPECT_EQ(prompter.messages(),
                  QStringList{"The Online Services Are Not Configured In This Copy Of glossavan."});
    }
    // None of the four commands changes the open database.
    EXPECT_EQ(g_PathAndDB, database);
}

}  // namespace

// The update check (Help > Check For Updates) against a real FTP server on
// 127.0.0.1; the installer is handed to a recording opener.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "database/global.h"
#include "exchange/formcheckforupdates.h"
#include "onlinefixture.h"
#include "platform/archive/zipwriter.h"
#include "platform/os/os.h"

namespace {

using testing_support::LoopbackFtp;
using testing_support::ServicesFile;

// The bytes of the installer entry; tests compare the unpacked file with them byte for byte.
const QByteArray kInstaller = "#!/bin/sh\necho installing glossavan\n";

// Each test gets an FTP server on loopback offering a newer version and a services file that
// points at that server. The cache folder is moved under the test's folder, and the URL opener is
// replaced by a recorder whose answer is `launch`.
struct UpdateTest : testing_support::OnlineMainTest {
    // The server and the services file are held in unique_ptrs so that a test can replace both;
    // the services file is reset first because it was built from the old server.
    std::unique_ptr<LoopbackFtp> ftp = std::make_unique<LoopbackFtp>();
    std::unique_ptr<ServicesFile> services =
        std::make_unique<ServicesFile>(testing_support::loopbackServices(ftp.get(), nullptr));
    QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    QList<QUrl> opened;
    os::OpenResult launch{true};
    // setUrlOpener returns the opener it replaces, which the destructor puts back. Every URL
    // opened is recorded and answered with `launch`, which is success by default.
    os::UrlOpener savedOpener = os::setUrlOpener([this](const QUrl& url) {
        opened << url;
        return launch;
    });

    UpdateTest() {
        qputenv("XDG_CACHE_HOME", path("cache").toUtf8());
        ftp->put("glossavanCurrentVersion.txt", "2.0.10.0\r\nnotes\r\n");
    }
    ~UpdateTest() override {
        os::setUrlOpener(savedOpener);
        qputenv("XDG_CACHE_HOME", savedCache);
    }
    // The folder under the moved cache where the archive is downloaded and unpacked.
    QString updateFolder() const { return path("cache") + "/glossavan/update/"; }

    // An archive of these entries on the server.
    void offerArchive(const std::vector<std::pair<QString, QByteArray>>& entries) {
        // The zip is written to a file in the test folder first; its bytes are then put on the
        // server under the archive name the code downloads.
        const QString made = path("made.zip");
        archive::ZipWriter zip(made);
        for (const auto& [name, bytes] : entries) zip.addBytes(name, bytes);
        zip.finish();
        QFile file(made);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ftp->put("glossavanInstall.zip", file.readAll());
    }

    // Runs the command; the window's check runs as its timer would run it, and
    // the message boxes get `answers`.
    void check(const std::vector<prompts::Button>& answers) {
        // The update window is modal. The handler queues the message-box answers, calls
        // Timer1Timer directly instead of waiting for the timer, and returns the window's result
        // as the dialog's return code. Any other window fails the test and returns -1.
        prompter.answerModal([&](QObject* o) {
            auto* form = qobject_cast<TfrmCheckForUpdates*>(o);
            EXPECT_NE(form, nullptr);
            if (!form) return -1;
            for (prompts::Button b : answers) prompter.answer(b);
            form->Timer1Timer();
            return form->result();
        });
        prompts::guard([&] { miHelpCheckForUpdatesClick(*main); });
    }
};

// %1 is the offered version; %2 is the question, which asks to download a newer version and to
// downgrade to an older one.
const QString kQuestion = "Version Installed = 2.0.1.0.\r\rVersion %1 Available For Download.\r\r%2";

TEST_F(UpdateTest, TheOfferedVersionIsWeighedAgainstTheInstalledOne) {
    startBare();
    offerArchive({{"glossavanInstall.run", kInstaller}});
    struct Case {
        QByteArray offered;
        QString message;
    };
    // The same version only gets a notice; a newer or an older version gets a question. Version
    // text is accepted both with and without a trailing CRLF.
    const Case cases[] = {
        {"2.0.1.0\r\n", "No Update Necessary; glossavan Is Up To Date."},
        {"2.0.10.0\r\n", kQuestion.arg("2.0.10.0", "Download New Version?")},
        {"1.9.99.99", kQuestion.arg("1.9.99.99", "Downgrade To Older Version?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.toStdString());
        ftp->put("glossavanCurrentVersion.txt", c.offered);
        prompter.clearSeen();
        // Questions, which start with "Version", are answered No; the up-to-date notice is
        // answered Ok.
        check({c.message.startsWith("Version") ? prompts::No : prompts::Ok});
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_EQ(prompter.messages()[0], c.message);
        // No downloads nothing.
        EXPECT_FALSE(QFile::exists(updateFolder() + "glossavanInstall.zip"));
    }
    // Only the last case's question is checked here: its default button is Yes.
    EXPECT_EQ(prompter.seen().back().defaultButton, prompts::Yes);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(g_PathAndDB, database);
}

TEST_F(UpdateTest, YesDownloadsUnpacksTheInstallerAndQuitsThroughTheMainWindow) {
    startBare();
    offerArchive({{"glossavanInstall.run", kInstaller}});
    // One Closed signal from the main window shows that the program quit through it.
    QSignalSpy closed(main.get(), &TfrmMain::Closed);
    check({prompts::Yes});
    EXPECT_EQ(prompter.messages(), QStringList{kQuestion.arg("2.0.10.0", "Download New Version?")});
    const QString installer = updateFolder() + "glossavanInstall.run";
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(installer)});
    QFile file(installer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kInstaller);
    // The update folder must give its owner read, write and execute. The mask 0x0077 covers Qt's
    // group and other permission bits, and none of them may be set.
    const QFile::Permissions mode = QFileInfo(updateFolder()).permissions();
    EXPECT_EQ(mode & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(mode & 0x0077, 0);
    // Outside the run's temporary folder, which goes when the program ends.
    EXPECT_FALSE(installer.startsWith(SysInfo.TempDir));
    EXPECT_EQ(closed.count(), 1);
    // The database was closed before the installer was handed over.
    EXPECT_TRUE(g_PathAndDB.isEmpty());
}

TEST_F(UpdateTest, AnArchiveThatIsNotExactlyTheInstallerIsRefused) {
    startBare();
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QByteArray>> entries;
    };
    // An archive is refused if it has an entry that climbs out of its folder with "../", if the
    // installer itself does so, or if it has any entry besides the installer.
    const Case cases[] = {
        {"an entry outside its folder", {{"glossavanInstall.run", kInstaller}, {"../evil", "evil"}}},
        {"the installer outside its folder", {{"../glossavanInstall.run", kInstaller}}},
        {"another entry", {{"glossavanInstall.run", kInstaller}, {"readme.txt", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        offerArchive(c.entries);
        prompter.clearSeen();
        // Yes to the download, then Ok to the unzip error, which is the second message.
        check({prompts::Yes, prompts::Ok});
        ASSERT_EQ(prompter.messages().size(), 2);
        EXPECT_EQ(
            prompter.messages()[1],
            "Problem Unzipping The Update.\r\rThe archive must hold exactly the installer 'glossavanInstall.run'.");
        EXPECT_FALSE(QFile::exists(updateFolder() + "glossavanInstall.run"));
        // Nothing was written to the parent of the update folder, where the "../" entries would
        // land.
        EXPECT_FALSE(QFile::exists(path("cache/glossavan/evil")));
        EXPECT_FALSE(QFile::exists(path("cache/glossavan/glossavanInstall.run")));
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(g_PathAndDB, database);
}

TEST_F(UpdateTest, ATruncatedDownloadIsRefused) {
    // The server tells the archive's whole size and sends half of it.
    services.reset();
    // The option names the file that the server truncates.
    ftp = std::make_unique<LoopbackFtp>(LoopbackFtp::Options{"glossavanInstall.zip"});
    services = std::make_unique<ServicesFile>(testing_support::loopbackServices(ftp.get(), nullptr));
    ftp->put("glossavanCurrentVersion.txt", "2.0.10.0");
    offerArchive({{"glossavanInstall.run", QByteArray(300000, 'x') + kInstaller}});
    startBare();
    check({prompts::Yes, prompts::Ok});
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_TRUE(prompter.messages()[1].startsWith("Problem Connecting To Update Server.\r\r"))
        << prompter.messages()[1].toStdString();
    // The partial archive is not left in the update folder.
    EXPECT_FALSE(QFile::exists(updateFolder() + "glossavanInstall.zip"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(g_PathAndDB, database);
}

TEST_F(UpdateTest, AFailedLaunchKeepsTheProgramRunning) {
    startBare();
    offerArchive({{"glossavanInstall.run", kInstaller}});
    // A failed launch whose reason text must appear in the message below.
    launch = os::OpenResult(false, "No program opens this file.");
    QSignalSpy closed(main.get(), &TfrmMain::Closed);
    check({prompts::Yes, prompts::Ok});
    EXPECT_EQ(prompter.messages().value(1),
              "Update Program Failed To Launch!\r\rNo program opens this file.\r\r"
              "The Downloaded Update Is " +
                  updateFolder() + "glossavanInstall.run");
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(g_PathAndDB, database);
}

// The desktop's opener starts, then finds no program for the installer: that
// is awaited and said, with where the installer lies, and the program goes on.
TEST_F(UpdateTest, AnOpenerThatFailsOnceStartedKeepsTheProgramRunning) {
    startBare();
    offerArchive({{"glossavanInstall.run", kInstaller}});
    // The empty opener removes the recorder. The script placed first on PATH as xdg-open sleeps
    // 0.3 s and exits with status 3, and the expected message is the one shown for that outcome.
    os::setUrlOpener({});
    QTemporaryDir bin;
    {
        QFile opener(bin.filePath("xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nsleep 0.3\nexit 3\n");
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);
    QSignalSpy closed(main.get(), &TfrmMain::Closed);
    check({prompts::Yes, prompts::Ok});
    // PATH is restored right after the check, before any assertion can end the test early.
    qputenv("PATH", savedPath);
    EXPECT_EQ(prompter.messages().value(1),
              "Update Program Failed To Launch!\r\rNo Program To Open It Was Found.\r\r"
              "The Downloaded Update Is " +
                  updateFolder() + "glossavanInstall.run");
    // The installer stays in the update folder so the user can run it by hand.
    EXPECT_TRUE(QFile::exists(updateFolder() + "glossavanInstall.run"));
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(g_PathAndDB, database);
}

TEST_F(UpdateTest, AWrongPasswordOrAMissingVersionFileShowsTheServersReply) {
    startBare();
    // Each row names a services key, its changed value, and the server reply that must follow the
    // connection failure prefix. The changed services file lives only for its own row.
    for (const auto& [key, value, reply] :
         {std::tuple<QString, QString, QString>{"ftp_password", "wrong", "530 Authentication failed."},
          std::tuple<QString, QString, QString>{"current_version_file", "gone.txt",
                                                "550 No such file or directory."}}) {
        auto values = testing_support::loopbackServices(ftp.get(), nullptr);
        values[key] = value;
        ServicesFile changed(values);
        prompter.clearSeen();
        check({prompts::Ok});
        EXPECT_EQ(prompter.messages(), QStringList{"Failed To Establish Connection To Server:\r\r" + reply});
    }
    EXPECT_TRUE(opened.isEmpty());
}

}  // namespace

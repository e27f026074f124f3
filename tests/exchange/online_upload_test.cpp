// Database upload (Help > Upload Database) to a real FTP server on 127.0.0.1,
// with its notification mail through a real SMTP server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <cstring>
#include <functional>

#include "database/global.h"
#include "database/regprefs.h"
#include "exchange/formuploaddatabase.h"
#include "exchange/transferwindow.h"
#include "onlinefixture.h"
#include "platform/archive/zipreader.h"
#include "platform/net/ftpsession.h"
#include "support/dateclock.h"

namespace {

using testing_support::LoopbackFtp;
using testing_support::LoopbackSmtp;
using testing_support::ServicesFile;

const QDateTime kNow(QDate(2021, 3, 5), QTime(14, 7, 9));
const QString kRemote = "mac1_anna_Terms.gsvn2_210305_140709.zip";

struct UploadTest : testing_support::OnlineMainTest {
    explicit UploadTest(const LoopbackFtp::Options& server = {}) : ftp(server) {}
    LoopbackFtp ftp;
    LoopbackSmtp smtp;
    ServicesFile services{testing_support::loopbackServices(&ftp, &smtp)};
    TDateClock savedClock = SetDateClock([] { return kNow; });
    QString localZip;

    ~UploadTest() override { SetDateClock(savedClock); }

    // Upload Database answered Yes; the window is filled and started, `answers`
    // message boxes are answered with OK, and the window's result is returned.
    int upload(int answers) {
        int result = -100;
        prompter.answer(prompts::Yes).answerModal([&](QObject* o) {
            auto* form = qobject_cast<TfrmUploadDatabase*>(o);
            EXPECT_NE(form, nullptr);
            if (!form) return -1;
            // Closed while the window shows.
            EXPECT_TRUE(g_PathAndDB.isEmpty());
            form->edtFromEmailAddress->setText("user@home.test");
            form->memoEmailBody->setPlainText("Sorting looks wrong");
            for (int i = 0; i < answers; ++i) prompter.answer(prompts::Ok);
            form->btnStart->click();
            localZip = form->LocalZipFile;
            EXPECT_TRUE(QFile::exists(localZip));
            EXPECT_FALSE(form->IsUploading());
            result = form->result();
            return result;
        });
        EXPECT_TRUE(prompts::guard([&] { RunUpload(); }));
        return result;
    }
    void RunUpload() { miHelpUploadDatabaseClick(*main); }
};

TEST_F(UploadTest, StoresTheZippedDatabaseAndSendsTheNotification) {
    startBare();
    QFile db(database);
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QByteArray bytes = db.readAll();
    db.close();

    EXPECT_EQ(upload(1), mrOk);
    EXPECT_EQ(prompter.messages().mid(1), QStringList{database + " Uploaded Successfully."});

    // The archive holds the database under its own name, not its path here.
    const archive::ZipReader zip(ftp.filePath(kRemote));
    ASSERT_EQ(zip.entries().size(), 1u);
    EXPECT_EQ(zip.entries()[0].name, "Terms.gsvn2");
    EXPECT_EQ(zip.read("Terms.gsvn2"), bytes);

    ASSERT_EQ(smtp.messages().size(), 1u);
    const QJsonObject m = smtp.messages()[0];
    EXPECT_EQ(m["subject"].toString(), kRemote + " Uploaded To FTP Server");
    EXPECT_EQ(m["body"].toString(),
              "Upload Reason:\r\nSorting looks wrong\r\n\r\nDatabase Size = 0 MB\r\n\r\n\r\n\r\n"
              "glossavan Version = 2.0.1.0\r\nglossavan Build Date = 2026/12/12\r\n"
              "Computer Name = mac1\r\nUser Name = anna\r\nLocal Filename = " +
                  database + "\r\nRemote Filename = " + kRemote + "\r\n");

    // The local archive is gone with the window and the database is open again.
    EXPECT_FALSE(QFile::exists(localZip));
    EXPECT_EQ(g_PathAndDB, database);
}

// The notification goes beside the window as the upload did: a relay that
// never answers is given up at its limit while the window is drawn.
TEST_F(UploadTest, ASilentRelayIsGivenUpWhileTheWindowIsDrawn) {
    startBare();
    const testing_support::LoopbackSilent silent;
    auto values = testing_support::loopbackServices(&ftp, &smtp);
    values["smtp_port"] = QString::number(silent.port());
    values["smtp_timeout_ms"] = "1500";
    ServicesFile silentRelay(values);
    testing_support::EventGaps gaps;
    EXPECT_EQ(upload(2), mrOk);
    EXPECT_EQ(prompter.messages().mid(1),
              (QStringList{"support@maker.test Not Notified Of Database Upload.  Please Notify support@maker.test In A "
                           "Separate Email.\r\rThe Server Stopped Answering: Nothing Came From It For 2 Seconds.",
                           database + " Uploaded Successfully."}));
    EXPECT_LT(gaps.longest(), 500);
    EXPECT_TRUE(QFile::exists(ftp.filePath(kRemote)));
}

// A store the server refuses is a failed upload, reported with the server's reply.
TEST_F(UploadTest, ARefusedStoreOrLogInIsAFailedUpload) {
    startBare();
    struct Case {
        const char* what;
        const char* key;
        QString value;
        QString message;
    };
    const Case cases[] = {
        {"store refused", "ftp_upload_user", LoopbackFtp::ReadUser,
         "Upload Failed With Reason:\r\r550 Not enough privileges."},
        {"log-in refused", "ftp_password", "wrong",
         "Failed To Establish Connection To Server:\r\r530 Authentication failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto values = testing_support::loopbackServices(&ftp, &smtp);
        values[c.key] = c.value;
        ServicesFile changed(values);
        // Opening the database again opened the index tab.
        ASSERT_TRUE(main->CloseTabForms());
        prompter.clearSeen();
        const size_t mails = smtp.messages().size();
        EXPECT_NE(upload(2), mrOk);
        EXPECT_EQ(prompter.messages().mid(1), (QStringList{c.message, database + " Upload Failed!"}));
        EXPECT_FALSE(QFile::exists(ftp.filePath(kRemote)));
        ASSERT_EQ(smtp.messages().size(), mails + 1);
        const QJsonObject m = smtp.messages().back();
        EXPECT_EQ(m["subject"].toString(), kRemote + " FAILED To Uploaded To FTP Server");
        const QString reason = c.message.section("\r\r", 1);
        EXPECT_TRUE(m["body"].toString().contains("\r\n\r\nFailure Reason:\r\n" + reason + "\r\n\r\n"))
            << m["body"].toString().toStdString();
        EXPECT_FALSE(QFile::exists(localZip));
        EXPECT_EQ(g_PathAndDB, database);
    }
}

// A sender address with a line break would add headers to the notification:
// refused before anything is zipped or sent, and not kept for the next time.
TEST_F(UploadTest, ALineBreakInTheSenderIsRefusedBeforeAnything) {
    startBare();
    REG_WriteFromEmail("kept@home.test");
    prompter.answer(prompts::Yes).answerModal([&](QObject* o) {
        auto* form = qobject_cast<TfrmUploadDatabase*>(o);
        form->edtFromEmailAddress->setText("user@home.test\nBcc: victim@else.test");
        form->memoEmailBody->setPlainText("Sorting looks wrong");
        prompter.answer(prompts::Ok);
        form->btnStart->click();
        EXPECT_TRUE(form->edtFromEmailAddress->hasFocus() || !form->isActiveWindow());
        EXPECT_TRUE(form->LocalZipFile.isEmpty());
        return form->result();
    });
    EXPECT_TRUE(prompts::guard([&] { RunUpload(); }));
    EXPECT_EQ(prompter.messages().mid(1), QStringList{"Your Email Address May Not Hold A Line Break."});
    EXPECT_EQ(REG_ReadFromEmail(), "kept@home.test");
    EXPECT_TRUE(smtp.messages().empty());
    EXPECT_TRUE(QDir(ftp.root()).isEmpty());
}

TEST_F(UploadTest, NoLeavesTheDatabaseOpenAndShowsNoWindow) {
    start();
    prompter.answer(prompts::No);
    RunUpload();
    EXPECT_EQ(g_PathAndDB, database);
    EXPECT_TRUE(smtp.messages().empty());
}

// The open database made to grow by bytes that do not compress, so that the
// archive is big enough to sit in the system's buffers.
struct BigUploadTest : UploadTest {
    using UploadTest::UploadTest;
    void startBig(int bytes) {
        start();
        g_DBConn->exec(
            QStringLiteral("CREATE TABLE Ballast (b BLOB); INSERT INTO Ballast VALUES (randomblob(%1));").arg(bytes));
        ASSERT_TRUE(main->CloseTabForms());
    }
};

// A server that reads slowly: the archive is all handed over long before the
// server has read it, and its "226" comes only then.
struct SlowUploadTest : BigUploadTest {
    SlowUploadTest() : BigUploadTest({{}, 50000}) {}
};

TEST_F(SlowUploadTest, ArrivesWholeWhileTheServerReadsAtItsPace) {
    startBig(400000);
    EXPECT_EQ(upload(1), mrOk);
    EXPECT_EQ(prompter.messages().mid(1), QStringList{database + " Uploaded Successfully."});
    QFile db(database);
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const archive::ZipReader zip(ftp.filePath(kRemote));
    EXPECT_EQ(zip.read("Terms.gsvn2"), db.readAll());
    ASSERT_EQ(smtp.messages().size(), 1u);
    EXPECT_EQ(smtp.messages()[0]["subject"].toString(), kRemote + " Uploaded To FTP Server");
}

// A server that stops reading for good: the upload fails after the stall
// limit and says why, and the window is drawn all the while.
struct StalledUploadTest : BigUploadTest {
    StalledUploadTest() : BigUploadTest({{}, 0, 65536}) {}
};

TEST_F(StalledUploadTest, FailsSayingTheServerStoppedAnswering) {
    startBig(400000);
    testing_support::EventGaps gaps;
    EXPECT_NE(upload(2), mrOk);
    EXPECT_EQ(prompter.messages().mid(1),
              (QStringList{"Upload Failed With Reason:\r\rThe Server Stopped Answering: Nothing Came From It For 5 "
                           "Seconds.",
                           database + " Upload Failed!"}));
    EXPECT_LT(gaps.longest(), 500);
    EXPECT_LT(gaps.elapsed(), 12000);
    ASSERT_EQ(smtp.messages().size(), 1u);
    EXPECT_EQ(smtp.messages()[0]["subject"].toString(), kRemote + " FAILED To Uploaded To FTP Server");
}

// A server whose system takes our data only in jumps, with pauses that grow
// as its receive buffer does, against one that stops reading: the stall limit
// (small here) fails the second alone, and on time.
struct StallRule : ::testing::Test {
    QTemporaryDir dir;
    QByteArray bytes;
    QString source = dir.filePath("big.bin");

    StallRule() {
        bytes.resize(12 << 20);
        for (qsizetype i = 0; i < bytes.size(); i += 4) {
            const quint32 word = QRandomGenerator::global()->generate();
            memcpy(bytes.data() + i, &word, 4);
        }
        QFile f(source);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A server whose data connections have a receive buffer of 1 MB, with `change` made.
    static LoopbackFtp::Options roomy(const std::function<void(LoopbackFtp::Options&)>& change) {
        LoopbackFtp::Options options;
        options.receiveBuffer = 1 << 20;
        change(options);
        return options;
    }
    // Stores the file with a stall limit of 1 s; the session's last reply and the time taken.
    std::pair<bool, QString> store(const LoopbackFtp& ftp, qint64* ms) {
        net::Limits limits;
        limits.stallTimeoutMs = 1000;
        net::FtpSession session({"127.0.0.1", ftp.port(), LoopbackFtp::UploadUser, LoopbackFtp::Password, limits});
        session.setMode(net::FtpSession::Mode::Binary);
        QElapsedTimer clock;
        clock.start();
        const bool ok = session.login() && session.store(source, "big.bin");
        *ms = clock.elapsed();
        return {ok, session.lastReply()};
    }
};

TEST_F(StallRule, AServerTakingTheDataInGrowingJumpsGetsItWhole) {
    const LoopbackFtp ftp(roomy([](auto& o) { o.jumps = 512 << 10; }));
    qint64 ms = 0;
    const auto [ok, reply] = store(ftp, &ms);
    EXPECT_TRUE(ok) << reply.toStdString();
    QFile stored(ftp.filePath("big.bin"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == bytes);
}

TEST_F(StallRule, AServerThatStopsReadingFailsAtTheLimit) {
    const LoopbackFtp ftp(roomy([](auto& o) { o.stallAfter = 65536; }));
    qint64 ms = 0;
    const auto [ok, reply] = store(ftp, &ms);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reply, "The Server Stopped Answering: Nothing Came From It For 1 Seconds.");
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 3500);
    EXPECT_LT(QFileInfo(ftp.filePath("big.bin")).size(), bytes.size());
}

TEST(TransferSizes, AreWholeUnitsWithHalvesToEven) {
    EXPECT_EQ(KilobytesText(1536), "2");
    EXPECT_EQ(KilobytesText(2560), "2");
    EXPECT_EQ(KilobytesText(qint64(3) << 40), "3221225472");
    EXPECT_EQ(TfrmUploadDatabase::SizeInMB(400000), 0);
    EXPECT_EQ(TfrmUploadDatabase::SizeInMB(700000), 1);
    EXPECT_EQ(TfrmUploadDatabase::SizeInMB(524288), 0);
    EXPECT_EQ(TfrmUploadDatabase::SizeInMB(3 * 524288), 2);
    EXPECT_EQ(TfrmUploadDatabase::SizeInMB(qint64(5) << 32), 20480);
}

}  // namespace

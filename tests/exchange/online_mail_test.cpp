// The support e-mail (Help > Send Email) and the mail it sends, against a real
// SMTP server on 127.0.0.1 that requires a log-in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <functional>

#include "database/expfixture.h"
#include "database/regprefs.h"
#include "exchange/formsendemail.h"
#include "exchange/qelsendmail.h"
#include "onlinefixture.h"
#include "platform/net/curlhandle.h"

namespace {

using testing_support::LoopbackSmtp;
using testing_support::ServicesFile;

// The services file is built from the loopback server's settings. `smtp` is declared before it
// because members are constructed in declaration order and the file takes smtp's address.
struct SendEmailTest : testing_support::OnlineTest {
    LoopbackSmtp smtp;
    ServicesFile services{testing_support::loopbackServices(nullptr, &smtp)};

    // Runs Send Email: `fill` fills the window, then Ok is pressed. Returns the
    // window's result, and what its fields held afterwards in `after`.
    int send(const std::function<void(TfrmSendEmail&)>& fill, QStringList* after = nullptr) {
        // -100 stays as the result if the modal handler never runs, so the caller gets a value
        // that no window result gives.
        int result = -100;
        // The handler is queued before the command runs. The command opens the window modally, and
        // inside that call the handler fills the window, clicks Ok and reads the outcome.
        prompter.answerModal([&](QObject* o) {
            auto* form = qobject_cast<TfrmSendEmail*>(o);
            EXPECT_NE(form, nullptr);
            // A modal of another type ends with -1 rather than being filled.
            if (!form) return -1;
            fill(*form);
            form->btnOk->click();
            // A refused or failed send leaves the window open, so its result is read straight
            // after the click.
            result = form->result();
            // The fields are read inside the handler, while the window is surely still there.
            if (after)
                *after = {form->cmbTypeOfEmail->currentText(), form->edtFromEmailAddress->text(),
                          form->memoEmailBody->toPlainText(), form->lblFileToAttach->text()};
            return result;
        });
        miHelpSendEmailClick(nullptr);
        return result;
    }
};

// The typed "Hello\nsecond line" comes back with CRLF line ends, followed by the separator and the
// program and system sections.
const QString kProgramSection =
    "Hello\r\nsecond line\r\n\r\n---------------------------------\r\n\r\n"
    "glossavan Information:\r\n  Version = 2.0.1.0\r\n  Application Path = /opt/glossavan/bin/\r\n\r\n"
    "System Information:\r\n  Computer Name = mac1\r\n  User Name = anna\r\n";

TEST_F(SendEmailTest, SendsTheComposedMessageWithAndWithoutTheDatabaseSection) {
    testing_support::ExpDbFixture db;
    // Alpha gets three rows and Beta none, so the database section must list 3 and 0 records.
    const int alpha = db.addGlossary("Alpha", {"English", "German"});
    db.addGlossary("Beta", {"French"});
    {
        TExpTable exp(alpha);
        exp.SelectAll();
        for (const char* word : {"one", "two", "three"}) db.postRow(exp, {word, word});
    }
    const QString attachment = path("notes ü.bin");
    // The explicit size keeps the leading NUL byte from ending the array.
    const QByteArray bytes("\x00\x01 binary\r\nbytes\xff", 16);
    {
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QStringList ids;
    // The server keeps every message, so the first pass leaves 1 message and the second leaves 2,
    // and back() is always the latest.
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details);
        const int result = send([&](TfrmSendEmail& f) {
            EXPECT_EQ(f.cmbTypeOfEmail->currentText(), "Comment");
            f.edtFromEmailAddress->setText("user@home.test");
            f.memoEmailBody->setPlainText("Hello\nsecond line");
            f.chbSendDatabaseDetails->setChecked(details);
            if (details) {
                // The queued path answers the file dialog that the Attach button opens.
                prompter.answerFile(attachment);
                f.btnAttachFile->click();
            }
        });
        EXPECT_EQ(result, mrOk);
        ASSERT_EQ(smtp.messages().size(), details ? 2u : 1u);
        const QJsonObject m = smtp.messages().back();
        EXPECT_EQ(m["subject"].toString(), "glossavan Comment");
        EXPECT_EQ(m["mail_from"].toString(), "user@home.test");
        EXPECT_EQ(m["rcpt_tos"].toArray().toVariantList(), QVariantList{"support@maker.test"});
        EXPECT_EQ(m["content_type"].toString(), "multipart/mixed");
        // Its own identifier, in the sender's domain.
        const QRegularExpressionMatch id =
            QRegularExpression("\r\nMessage-ID: (<[0-9a-z.]+@home\\.test>)\r\n").match(m["raw"].toString());
        ASSERT_TRUE(id.hasMatch()) << m["raw"].toString().left(600).toStdString();
        // Each send must carry a Message-ID that no earlier send used.
        EXPECT_FALSE(ids.contains(id.captured(1)));
        ids << id.captured(1);
        const QString body = m["body"].toString();
        if (!details) {
            EXPECT_EQ(body, kProgramSection);
            EXPECT_TRUE(m["attachments"].toArray().isEmpty());
            continue;
        }
        // The database section follows the program section directly and starts with the open
        // database's path.
        EXPECT_TRUE(body.startsWith(kProgramSection + "Database Information:\r\n  Name = " + g_PathAndDB + "\r\n"))
            << body.toStdString();
        EXPECT_TRUE(
            body.endsWith("  Number Of Glossaries = 2\r\n  Glossary Listing:\r\n"
                          "    'Alpha' = 3 Records\r\n    'Beta' = 0 Records\r\n"))
            << body.toStdString();
        // The size check accepts either decimal separator, so it holds under any locale.
        EXPECT_TRUE(body.contains(QRegularExpression("\r\n  Size = \\d+[.,]\\d\\d MB\r\n")));
        const QJsonArray files = m["attachments"].toArray();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0]["name"].toString(), "notes ü.bin");
        // The attachment is decoded from base64 and compared byte for byte.
        EXPECT_EQ(QByteArray::fromBase64(files[0]["data"].toString().toLatin1()), bytes);
    }
    // The address of the last successful send is stored for the next time.
    EXPECT_EQ(REG_ReadFromEmail(), "user@home.test");
}

TEST_F(SendEmailTest, AKindTypedInGoesIntoTheSubjectEncodedWhenNotPlainAscii) {
    send([](TfrmSendEmail& f) {
        f.cmbTypeOfEmail->setEditText("Fråga ünd ☃");
        f.edtFromEmailAddress->setText("user@home.test");
        f.memoEmailBody->setPlainText("x");
    });
    ASSERT_EQ(smtp.messages().size(), 1u);
    const QJsonObject m = smtp.messages().front();
    EXPECT_EQ(m["subject"].toString(), "glossavan Fråga ünd ☃");
    // The server sees the decoded subject, while the raw header is a UTF-8 base64 encoded word.
    EXPECT_TRUE(m["raw_subject"].toString().startsWith("=?UTF-8?B?")) << m["raw_subject"].toString().toStdString();
}

TEST_F(SendEmailTest, AWrongPasswordKeepsTheWindowOpenWithItsInput) {
    auto values = testing_support::loopbackServices(nullptr, &smtp);
    // These are the fixture's values with only the password changed.
    values["smtp_password"] = "wrong";
    ServicesFile wrong(values);
    QStringList after;
    const int result = send(
        [this](TfrmSendEmail& f) {
            // Ok is queued for the failure message that the send shows.
            prompter.answer(prompts::Ok);
            f.cmbTypeOfEmail->setCurrentIndex(2);
            f.edtFromEmailAddress->setText("user@home.test");
            f.memoEmailBody->setPlainText("Please help");
        },
        &after);
    EXPECT_NE(result, mrOk);
    ASSERT_EQ(prompter.messages().size(), 1);
    // The message carries the server's 535 reply after two CRs.
    EXPECT_TRUE(prompter.messages()[0].startsWith("Email Send Failed.\r\r535")) << prompter.messages()[0].toStdString();
    // The window keeps the kind, address and text as typed, and no attachment was chosen.
    EXPECT_EQ(after, (QStringList{"Help", "user@home.test", "Please help", ""}));
    EXPECT_TRUE(smtp.messages().empty());
}

// A line break in the sender or the kind would add headers of its own: refused
// before connecting, and a refused address is not kept for the next time.
TEST_F(SendEmailTest, ALineBreakInTheSenderOrTheKindIsRefused) {
    REG_WriteFromEmail("kept@home.test");
    struct Case {
        QString from, kind, refusal;
    };
    const QString address = "Your Email Address May Not Hold A Line Break.";
    // The first and third cases break the address, one with CRLF and one with a trailing LF. The
    // second breaks the kind, which is refused with a different message once the address has
    // passed.
    for (const Case& c : {Case{"user@home.test\r\nBcc: victim@else.test", "Comment", address},
                          Case{"user@home.test", "Comment\nBcc: victim@else.test",
                               "Email Send Failed.\r\rThe subject of the mail may not hold a line break."},
                          Case{"user@home.test\n", "Comment", address}}) {
        SCOPED_TRACE(c.refusal.toStdString());
        // This is reset on each pass because the kind case accepts the address and stores it.
        REG_WriteFromEmail("kept@home.test");
        prompter.clearSeen();
        EXPECT_NE(send([&](TfrmSendEmail& f) {
                      prompter.answer(prompts::Ok);
                      f.cmbTypeOfEmail->setEditText(c.kind);
                      f.edtFromEmailAddress->setText(c.from);
                      f.memoEmailBody->setPlainText("x");
                  }),
                  mrOk);
        EXPECT_EQ(prompter.messages(), QStringList{c.refusal});
        // Only an address refusal keeps the earlier address. The kind case has already stored the
        // valid sender.
        EXPECT_EQ(REG_ReadFromEmail(), c.refusal == address ? "kept@home.test" : c.from);
    }
    EXPECT_TRUE(smtp.messages().empty());
}

TEST_F(SendEmailTest, ABlankAddressOrMessageIsRefusedBeforeAnythingIsStored) {
    REG_WriteFromEmail("kept@home.test");
    struct Case {
        QString from, text, refusal;
    };
    // Text made only of whitespace counts as blank, for the address and for the message alike.
    for (const Case& c : {Case{"   ", "x", "Your Email Address Must Be Populated."},
                          Case{"user@home.test", " \n ", "Email Message Must Be Populated."}}) {
        prompter.clearSeen();
        EXPECT_NE(send([&](TfrmSendEmail& f) {
                      prompter.answer(prompts::Ok);
                      f.edtFromEmailAddress->setText(c.from);
                      f.memoEmailBody->setPlainText(c.text);
                  }),
                  mrOk);
        EXPECT_EQ(prompter.messages(), QStringList{c.refusal});
    }
    // Neither refusal stored the typed address.
    EXPECT_EQ(REG_ReadFromEmail(), "kept@home.test");
    EXPECT_TRUE(smtp.messages().empty());
}

// The From field carries the one address the envelope gives, its domain in
// ASCII form; a text that is not exactly one address is refused.
TEST_F(SendEmailTest, TheSenderIsOneAddressInBothEnvelopeAndHeader) {
    struct Case {
        QString typed, address;  // address: as sent; empty when refused
    };
    // Accepted cases are trimmed input, a non-ASCII domain sent in its xn-- form, and a
    // display-name form reduced to its address. Refused cases are lists, two addresses, a
    // non-ASCII local part, a missing or empty domain label, and a bare name.
    const Case cases[] = {
        {" user@home.test ", "user@home.test"},
        {"user@bücher.test", "user@xn--bcher-kva.test"},
        {"Eve Example <eve@evil.test>", "eve@evil.test"},
        {"Eve <eve@evil.test>, victim@x.test", ""},
        {"eve@evil.test, victim@x.test", ""},
        {"victim@x.test <eve@evil.test>", ""},
        {"eve@evil.test victim@x.test", ""},
        {"üser@home.test", ""},
        {"user", ""},
        {"user@", ""},
        {"user@home..test", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        prompter.clearSeen();
        const size_t before = smtp.messages().size();
        const int result = send([&](TfrmSendEmail& f) {
            // Ok is queued only when a refusal message is expected. A successful send shows none.
            if (c.address.isEmpty()) prompter.answer(prompts::Ok);
            f.edtFromEmailAddress->setText(c.typed);
            f.memoEmailBody->setPlainText("x");
        });
        if (c.address.isEmpty()) {
            EXPECT_NE(result, mrOk);
            EXPECT_EQ(prompter.messages(),
                      QStringList{"Your Email Address Must Be One Address, Such As name@example.com."});
            EXPECT_EQ(smtp.messages().size(), before);
            continue;
        }
        EXPECT_EQ(result, mrOk);
        ASSERT_EQ(smtp.messages().size(), before + 1);
        const QJsonObject m = smtp.messages().back();
        EXPECT_EQ(m["mail_from"].toString(), c.address);
        // The From header is the first header and holds only the bare address.
        EXPECT_TRUE(m["raw"].toString().startsWith("From: " + c.address + "\r\n"))
            << m["raw"].toString().left(200).toStdString();
        // The Message-ID domain follows the address as sent, so `xn--bcher-kva.test` is expected
        // for the non-ASCII domain. It is escaped so that its dots match only dots.
        EXPECT_TRUE(m["raw"].toString().contains(QRegularExpression(
            "\r\nMessage-ID: <[0-9a-z.]+@" + QRegularExpression::escape(c.address.section('@', 1)) + ">\r\n")));
    }
}

// A relay that takes the connection and never says a word: the window is
// drawn while it is awaited, the wait ends at the limit in the words of the
// FTP steps, and Cancel (or Escape, or the frame's Close button) ends it at once.
struct SilentRelayTest : SendEmailTest {
    testing_support::LoopbackSilent silent;
    // The lambda runs at once, so these values are built after smtp and silent exist. They keep
    // the fixture's settings but use the silent relay's port and a 1500 ms limit.
    ServicesFile silentServices{[this] {
        auto values = testing_support::loopbackServices(nullptr, &smtp);
        values["smtp_port"] = QString::number(silent.port());
        values["smtp_timeout_ms"] = "1500";
        return values;
    }()};

    // Sends; `during` runs 300 ms into the sending. Returns the window's result.
    int sendWhile(const std::function<void(TfrmSendEmail&)>& during, qint64* ms, qint64* longestGap) {
        int result = -100;
        prompter.answerModal([&](QObject* o) {
            auto* form = qobject_cast<TfrmSendEmail*>(o);
            form->edtFromEmailAddress->setText("user@home.test");
            form->memoEmailBody->setPlainText("Hello");
            // Shown and typed into, then Ok clicked, as by the user.
            form->show();
            QApplication::setActiveWindow(form);
            form->memoEmailBody->setFocus();
            // This timer can only fire during the Ok click if the sending keeps processing events.
            // It is started before the click.
            QTimer::singleShot(300, form, [&, form] { during(*form); });
            testing_support::EventGaps gaps;
            QTest::mouseClick(form->btnOk, Qt::LeftButton);
            *ms = gaps.elapsed();
            *longestGap = gaps.longest();
            // After the click returns, sending is over, Ok is enabled again and the typed text is
            // unchanged.
            EXPECT_FALSE(form->Sending);
            EXPECT_TRUE(form->btnOk->isEnabled());
            EXPECT_EQ(form->memoEmailBody->toPlainText(), "Hello");
            result = form->result();
            return result;
        });
        miHelpSendEmailClick(nullptr);
        return result;
    }
};

TEST_F(SilentRelayTest, TheWaitEndsAtTheLimitWhileTheWindowIsDrawn) {
    qint64 ms = 0, gap = 0;
    const auto during = [this](TfrmSendEmail& f) {
        EXPECT_TRUE(f.Sending);
        prompter.answer(prompts::Ok);
    };
    EXPECT_NE(sendWhile(during, &ms, &gap), mrOk);
    EXPECT_EQ(prompter.messages(),
              QStringList{"Email Send Failed.\r\rThe Server Stopped Answering: Nothing Came From It For 2 Seconds."});
    // The wait lasts at least the limit but stays well short of twice it. No event gap exceeds 500
    // ms.
    EXPECT_GE(ms, 1500);
    EXPECT_LT(ms, 3500);
    EXPECT_LT(gap, 500);
}

// Also while libcurl waits for the answer to the message in a step of its own,
// looking at the Cancel only once a second: the window never waits for it.
TEST_F(SilentRelayTest, CancelEscapeOrCloseStopsTheSendingAtOnce) {
    // This second relay answers until the message has been sent and then falls silent.
    testing_support::LoopbackSilent afterMessage(testing_support::LoopbackSilent::From::Message);
    const std::pair<const char*, int> relays[] = {{"silent relay", silent.port()},
                                                  {"relay silent after the message", afterMessage.port()}};
    const std::pair<const char*, std::function<void(TfrmSendEmail&)>> ways[] = {
        {"Cancel", [](TfrmSendEmail& f) { f.btnCancel->click(); }},
        {"Escape",
         [](TfrmSendEmail&) {
             QWidget* keyboard = QApplication::focusWidget();
             ASSERT_NE(keyboard, nullptr);
             QTest::keyPress(keyboard, Qt::Key_Escape);
             QTest::keyRelease(keyboard, Qt::Key_Escape);
         }},
        {"frame's Close", [](TfrmSendEmail& f) { EXPECT_FALSE(f.close()); }},
    };
    // Each relay is tried with each of the three ways to stop it, which makes six sends.
    for (const auto& [relay, port] : relays) {
        // The limits are long here: only the user ends the wait.
        auto values = testing_support::loopbackServices(nullptr, &smtp);
        values["smtp_port"] = QString::number(port);
        ServicesFile longWait(values);
        // Every way to stop the send runs 300 ms into the sending, while the relay is still
        // silent.
        for (const auto& [way, act] : ways) {
            SCOPED_TRACE(std::string(relay) + ", " + way);
            prompter.clearSeen();
            qint64 ms = 0, gap = 0;
            // Stopped, the window stays open as it was: a second Cancel closes it.
            EXPECT_NE(sendWhile(act, &ms, &gap), mrOk);
            EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join("|").toStdString();
            // The send window was the only thing shown, with no message box.
            EXPECT_EQ(prompter.seen().size(), 1u);  // the window alone
            // The window kept handling events, with no pause longer than 500 ms.
            EXPECT_LT(gap, 500);
        }
    }
    // No relay here ever took a message.
    EXPECT_TRUE(smtp.messages().empty());
}

// A relay that falls silent part-way: the sending is given up by the limits
// as given, whichever is the longer, counted from the last byte the relay
// sent (a greeting cut short too), in words that say what happened; a relay
// that took the message and does not answer its QUIT has the mail.
TEST(SilentRelayLimits, TheLimitsHoldAndTheMessageSaysWhatHappened) {
    using From = testing_support::LoopbackSilent::From;
    // `said` is the expected error text, empty when no error is expected. `atLeastMs` is the least
    // time the call must take.
    const struct {
        const char* name;
        From from;
        net::Limits limits;
        QString said;
        qint64 atLeastMs;
    } cases[] = {
        {"greeting awaited longer than a reply",
         From::Start,
         {2500, 1000, 5000},
         "The Server Stopped Answering: Nothing Came From It For 3 Seconds.",
         2500},
        {"part of the greeting, then nothing",
         From::Greeting,
         {1500, 15000, 5000},
         "The Server Stopped Answering: Nothing Came From It For 2 Seconds.",
         2500},
        {"no answer to the message",
         From::Message,
         {3000, 1000, 5000},
         "The Server Stopped Answering: Nothing Came From It For 1 Seconds.",
         1000},
        {"no answer to QUIT", From::Quit, {3000, 1000, 5000}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a relay that falls silent from its own point in the exchange.
        testing_support::LoopbackSilent relay(c.from);
        QString said;
        QElapsedTimer clock;
        clock.start();
        try {
            // The send is called directly, with no window, against the relay's loopback port.
            QelSendSMTPEmail(0, QStringLiteral("127.0.0.1:%1").arg(relay.port()), "", "", "support@maker.test", "",
                             "user@home.test", "glossavan Comment", "Hello", "", TMailSending{c.limits, [] {}});
        } catch (const net::NetError& e) {
            // The caught error's text becomes `said`. It stays empty if nothing is thrown, as the
            // QUIT case expects.
            said = QString::fromStdString(e.what());
        }
        EXPECT_EQ(said, c.said);
        // The time is checked only from below, so a give-up that comes too early fails the test.
        EXPECT_GE(clock.elapsed(), c.atLeastMs);
    }
}

}  // namespace

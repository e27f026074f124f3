// The support e-mail (Help > Send Email) and the mail it sends, against a real
// SMTP server on 127.0.0.1 that requires a log-in.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <functional>

#include "database/expfixture.h"
#include "database/regprefs.h"
#include "exchange/formsendemail.h"
#include "onlinefixture.h"

namespace {

using testing_support::LoopbackSmtp;
using testing_support::ServicesFile;

struct SendEmailTest : testing_support::OnlineTest {
    LoopbackSmtp smtp;
    ServicesFile services{testing_support::loopbackServices(nullptr, &smtp)};

    // Runs Send Email: `fill` fills the window, then Ok is pressed. Returns the
    // window's result, and what its fields held afterwards in `after`.
    int send(const std::function<void(TfrmSendEmail&)>& fill, QStringList* after = nullptr) {
        int result = -100;
        prompter.answerModal([&](QObject* o) {
            auto* form = qobject_cast<TfrmSendEmail*>(o);
            EXPECT_NE(form, nullptr);
            if (!form) return -1;
            fill(*form);
            form->btnOk->click();
            result = form->result();
            if (after)
                *after = {form->cmbTypeOfEmail->currentText(), form->edtFromEmailAddress->text(),
                          form->memoEmailBody->toPlainText(), form->lblFileToAttach->text()};
            return result;
        });
        miHelpSendEmailClick(nullptr);
        return result;
    }
};

const QString kProgramSection =
    "Hello\r\nsecond line\r\n\r\n---------------------------------\r\n\r\n"
    "glossavan Information:\r\n  Version = 2.0.1.0\r\n  Application Path = /opt/glossavan/bin/\r\n\r\n"
    "System Information:\r\n  Computer Name = mac1\r\n  User Name = anna\r\n";

TEST_F(SendEmailTest, SendsTheComposedMessageWithAndWithoutTheDatabaseSection) {
    testing_support::ExpDbFixture db;
    const int alpha = db.addGlossary("Alpha", {"English", "German"});
    db.addGlossary("Beta", {"French"});
    {
        TExpTable exp(alpha);
        exp.SelectAll();
        for (const char* word : {"one", "two", "three"}) db.postRow(exp, {word, word});
    }
    const QString attachment = path("notes ü.bin");
    const QByteArray bytes("\x00\x01 binary\r\nbytes\xff", 16);
    {
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QStringList ids;
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details);
        const int result = send([&](TfrmSendEmail& f) {
            EXPECT_EQ(f.cmbTypeOfEmail->currentText(), "Comment");
            f.edtFromEmailAddress->setText("user@home.test");
            f.memoEmailBody->setPlainText("Hello\nsecond line");
            f.chbSendDatabaseDetails->setChecked(details);
            if (details) {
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
        EXPECT_FALSE(ids.contains(id.captured(1)));
        ids << id.captured(1);
        const QString body = m["body"].toString();
        if (!details) {
            EXPECT_EQ(body, kProgramSection);
            EXPECT_TRUE(m["attachments"].toArray().isEmpty());
            continue;
        }
        EXPECT_TRUE(body.startsWith(kProgramSection + "Database Information:\r\n  Name = " + g_PathAndDB + "\r\n"))
            << body.toStdString();
        EXPECT_TRUE(
            body.endsWith("  Number Of Glossaries = 2\r\n  Glossary Listing:\r\n"
                          "    'Alpha' = 3 Records\r\n    'Beta' = 0 Records\r\n"))
            << body.toStdString();
        EXPECT_TRUE(body.contains(QRegularExpression("\r\n  Size = \\d+[.,]\\d\\d MB\r\n")));
        const QJsonArray files = m["attachments"].toArray();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0]["name"].toString(), "notes ü.bin");
        EXPECT_EQ(QByteArray::fromBase64(files[0]["data"].toString().toLatin1()), bytes);
    }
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
    EXPECT_TRUE(m["raw_subject"].toString().startsWith("=?UTF-8?B?")) << m["raw_subject"].toString().toStdString();
}

TEST_F(SendEmailTest, AWrongPasswordKeepsTheWindowOpenWithItsInput) {
    auto values = testing_support::loopbackServices(nullptr, &smtp);
    values["smtp_password"] = "wrong";
    ServicesFile wrong(values);
    QStringList after;
    const int result = send(
        [this](TfrmSendEmail& f) {
            prompter.answer(prompts::Ok);
            f.cmbTypeOfEmail->setCurrentIndex(2);
            f.edtFromEmailAddress->setText("user@home.test");
            f.memoEmailBody->setPlainText("Please help");
        },
        &after);
    EXPECT_NE(result, mrOk);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages()[0].startsWith("Email Send Failed.\r\r535")) << prompter.messages()[0].toStdString();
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
    for (const Case& c : {Case{"user@home.test\r\nBcc: victim@else.test", "Comment", address},
                          Case{"user@home.test", "Comment\nBcc: victim@else.test",
                               "Email Send Failed.\r\rThe subject of the mail may not hold a line break."},
                          Case{"user@home.test\n", "Comment", address}}) {
        SCOPED_TRACE(c.refusal.toStdString());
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
        EXPECT_EQ(REG_ReadFromEmail(), c.refusal == address ? "kept@home.test" : c.from);
    }
    EXPECT_TRUE(smtp.messages().empty());
}

TEST_F(SendEmailTest, ABlankAddressOrMessageIsRefusedBeforeAnythingIsStored) {
    REG_WriteFromEmail("kept@home.test");
    struct Case {
        QString from, text, refusal;
    };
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
    EXPECT_EQ(REG_ReadFromEmail(), "kept@home.test");
    EXPECT_TRUE(smtp.messages().empty());
}

}  // namespace

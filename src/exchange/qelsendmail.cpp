/*
 * Checks a typed sender address and sends mail through an SMTP relay with net::sendMail.
 * QelSendSMTPEmail builds the server and the message from its arguments, and SendToSupport fills
 * those arguments from a TServices record.
 */
#include "exchange/qelsendmail.h"

#include <QLineEdit>
#include <QRegularExpression>

#include "exchange/services.h"
#include "platform/net/curlhandle.h"
#include "platform/prompts/prompts.h"

void CheckSenderAddress(QLineEdit* Edit) {
    const QString address = Edit->text();
    QString refusal;
    // The checks run in order: blank (spaces alone count as blank), then line breaks, then the
    // address parser, so each refusal names the first problem found.
    if (address.trimmed().isEmpty()) {
        refusal = QStringLiteral("Your Email Address Must Be Populated.");
    } else if (address.contains(QLatin1Char('\r')) || address.contains(QLatin1Char('\n'))) {
        refusal = QStringLiteral("Your Email Address May Not Hold A Line Break.");
    } else {
        try {
            net::senderAddress(address);
            // Only an accepted address leaves here without moving the focus or refusing.
            return;
        } catch (const net::NetError&) {
            refusal = QStringLiteral("Your Email Address Must Be One Address, Such As name@example.com.");
        }
    }
    Edit->setFocus();
    prompts::Refuse(refusal);
}

void QelSendSMTPEmail(int SMTPPort, const QString& SMTPHost, const QString& SMTPUser, const QString& SMTPPassword,
                      const QString& MailTo, const QString& MailCC, const QString& MailFrom, const QString& MailSubject,
                      const QString& MailBody, const QString& AttachmentFile, const TMailSending& Sending) {
    net::SmtpServer server;
    server.host = SMTPHost;
    server.port = SMTPPort;
    // "relay.example.org:2525" gives host "relay.example.org" and port 2525. A colon at the start,
    // or a suffix that is not a number ("host:" or "host:abc"), keeps the whole text as the host
    // and SMTPPort as the port.
    const qsizetype colon = SMTPHost.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int port = SMTPHost.mid(colon + 1).toInt(&ok);
        if (ok) {
            server.host = SMTPHost.left(colon);
            server.port = port;
        }
    }
    server.user = SMTPUser;
    server.password = SMTPPassword;
    server.limits = Sending.Limits;

    net::MailMessage message;
    message.from = MailFrom;
    // Blank lines between addresses are dropped rather than sent as empty recipients.
    message.to = MailTo.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    message.cc = MailCC;
    message.subject = MailSubject;
    message.body = MailBody;
    message.attachmentPath = AttachmentFile;
    net::sendMail(server, message, Sending.Tick);
}

void SendToSupport(const TServices& Services, const QString& MailFrom, const QString& MailSubject,
                   const QString& MailBody, const QString& AttachmentFile, const std::function<void()>& Tick) {
    QelSendSMTPEmail(Services.SmtpPort, Services.SmtpHost, Services.SmtpUser, Services.SmtpPassword,
                     Services.SupportAddress, QString(), MailFrom, MailSubject, MailBody, AttachmentFile,
                     TMailSending{Services.SmtpLimits(), Tick});
}

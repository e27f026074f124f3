#include "exchange/qelsendmail.h"

#include <QLineEdit>
#include <QRegularExpression>

#include "exchange/services.h"
#include "platform/net/smtpsender.h"
#include "platform/prompts/prompts.h"

void CheckSenderAddress(QLineEdit* Edit) {
    const QString address = Edit->text();
    const QString refusal = address.trimmed().isEmpty() ? QStringLiteral("Your Email Address Must Be Populated.")
                            : address.contains(QLatin1Char('\r')) || address.contains(QLatin1Char('\n'))
                                ? QStringLiteral("Your Email Address May Not Hold A Line Break.")
                                : QString();
    if (refusal.isEmpty()) return;
    Edit->setFocus();
    prompts::Refuse(refusal);
}

void QelSendSMTPEmail(int SMTPPort, const QString& SMTPHost, const QString& SMTPUser, const QString& SMTPPassword,
                      const QString& MailTo, const QString& MailCC, const QString& MailFrom, const QString& MailSubject,
                      const QString& MailBody, const QString& AttachmentFile) {
    net::SmtpServer server;
    server.host = SMTPHost;
    server.port = SMTPPort;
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

    net::MailMessage message;
    message.from = MailFrom;
    message.to = MailTo.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
    message.cc = MailCC;
    message.subject = MailSubject;
    message.body = MailBody;
    message.attachmentPath = AttachmentFile;
    net::sendMail(server, message);
}

void SendToSupport(const TServices& Services, const QString& MailFrom, const QString& MailSubject,
                   const QString& MailBody, const QString& AttachmentFile) {
    QelSendSMTPEmail(Services.SmtpPort, Services.SmtpHost, Services.SmtpUser, Services.SmtpPassword,
                     Services.SupportAddress, QString(), MailFrom, MailSubject, MailBody, AttachmentFile);
}

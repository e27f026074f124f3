#pragma once
// Sending one e-mail through the maker's relay, for the support e-mail and the
// upload's notification.

#include <QString>
#include <functional>

#include "platform/net/smtpsender.h"

class QLineEdit;

// The sender address typed into `Edit`, refused (the focus put on it) when it
// is blank, holds a line break, which would add headers to the mail, or is not
// exactly one address (net::senderAddress); only an accepted address is stored
// for the next time.
void CheckSenderAddress(QLineEdit* Edit);

// How a mail is sent beside the window: the limits of the waits for the relay,
// and what the window's thread runs meanwhile, at least every 100 ms, which
// may stop the sending by throwing (see net::sendMail).
struct TMailSending {
    net::Limits Limits = net::SmtpServer().limits;
    std::function<void()> Tick;
};

// Sends a message of `MailBody` (lines separated by CR, LF or CR LF) with an
// optional attachment. `SMTPHost` may end in ":" and a port, which then takes
// the place of `SMTPPort`. `MailTo` holds one address a line (or several
// separated by commas); `MailCC` goes into the header only. Throws
// net::NetError when the message could not be composed or delivered.
void QelSendSMTPEmail(int SMTPPort, const QString& SMTPHost, const QString& SMTPUser, const QString& SMTPPassword,
                      const QString& MailTo, const QString& MailCC, const QString& MailFrom, const QString& MailSubject,
                      const QString& MailBody, const QString& AttachmentFile, const TMailSending& Sending = {});

struct TServices;
// The same through the relay of `Services`, with its limits, to its support
// address, without a copy; `Tick` as in TMailSending.
void SendToSupport(const TServices& Services, const QString& MailFrom, const QString& MailSubject,
                   const QString& MailBody, const QString& AttachmentFile, const std::function<void()>& Tick);

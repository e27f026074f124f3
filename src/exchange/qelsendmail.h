#pragma once
// Sending one e-mail through the maker's relay, for the support e-mail and the
// upload's notification.

#include <QString>

class QLineEdit;

// The sender address typed into `Edit`, refused (the focus put on it) when it
// is blank or holds a line break, which would add headers to the mail; only an
// accepted address is stored for the next time.
void CheckSenderAddress(QLineEdit* Edit);

// Sends a message of `MailBody` (lines separated by CR, LF or CR LF) with an
// optional attachment. `SMTPHost` may end in ":" and a port, which then takes
// the place of `SMTPPort`. `MailTo` holds one address a line (or several
// separated by commas); `MailCC` goes into the header only. Throws
// net::NetError when the message could not be composed or delivered.
void QelSendSMTPEmail(int SMTPPort, const QString& SMTPHost, const QString& SMTPUser, const QString& SMTPPassword,
                      const QString& MailTo, const QString& MailCC, const QString& MailFrom, const QString& MailSubject,
                      const QString& MailBody, const QString& AttachmentFile);

struct TServices;
// The same through the relay of `Services`, to its support address, without a copy.
void SendToSupport(const TServices& Services, const QString& MailFrom, const QString& MailSubject,
                   const QString& MailBody, const QString& AttachmentFile = QString());

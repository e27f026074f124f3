#pragma once
// Sends one e-mail through an SMTP server: a MIME message of the kind
// multipart/mixed holding a UTF-8 text part and, optionally, one file. The
// server is reached on the port given, with the account's log-in and with
// STARTTLS when the server offers it.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/net/transferwatch.h"

namespace net {

struct SmtpServer {
    QString host;
    int port = 587;
    QString user;  // no log-in when empty
    QString password;
    // Some relays make a new client wait for their greeting.
    Limits limits{10000};
};

struct MailMessage {
    QString from;  // one address, as senderAddress() takes it
    QStringList to;
    QString cc;              // written into the header only; none when blank
    QString subject;         // any text; encoded when it is not plain ASCII
    QString body;            // lines separated by CR, LF or CR LF; sent with CR LF
    QString attachmentPath;  // none when blank
};

// The one address of a sender's text as the envelope and the From field carry
// it: "name@domain" out of "name@domain" or "Any Name <name@domain>", its
// domain in the ASCII form of international names. Throws NetError when the
// text is not exactly one such address.
QByteArray senderAddress(const QString& text);

// The message as it goes to the server. Throws NetError when the sender is not
// one address, a header field holds a line break (it would add headers of its
// own) or the attachment cannot be read.
QByteArray composeMessage(const MailMessage& message, const QDateTime& date = QDateTime::currentDateTime());

// Composes and sends `message`: the sender is the envelope's sender and every
// address of `to` an envelope recipient. Throws NetError, with the server's
// reply or the reason, when it could not be delivered to the server; nothing
// is sent when the message cannot be composed. The sending is watched as an
// FTP step is (see TransferWatch). With `tick`, it runs on a thread of its own
// while `tick` is called at least every 100 ms; an exception of `tick` stops
// it at once and passes on.
void sendMail(const SmtpServer& server, const MailMessage& message, const std::function<void()>& tick = {});

}  // namespace net

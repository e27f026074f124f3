#include "platform/net/smtpsender.h"

#include <curl/curl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/net/curlhandle.h"

namespace net {

namespace {

const QByteArray kCrLf = "\r\n";

void refuseLineBreak(const QString& value, const char* field) {
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw NetError(std::string("The ") + field + " of the mail may not hold a line break.");
}

bool plainAscii(const QString& text) {
    for (QChar ch : text)
        if (ch.unicode() < 0x20 || ch.unicode() > 0x7e) return false;
    return true;
}

// Base64 in lines of 76 characters, each closed by CR LF.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype at = 0; at < encoded.size(); at += 76) out += encoded.mid(at, 76) + kCrLf;
    return out;
}

// A header text as is when it is plain ASCII, else as encoded words of UTF-8
// (each whole characters, short enough for a folded line).
QByteArray headerText(const QString& text) {
    if (plainAscii(text)) return text.toLatin1();
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        if (!out.isEmpty()) out += kCrLf + " ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray ch = text.mid(i, n).toUtf8();
        if (chunk.size() + ch.size() > 45) flush();
        chunk += ch;
        i += n - 1;
    }
    flush();
    return out;
}

// A file name parameter: quoted when plain, else in the form for any characters.
QByteArray nameParameter(const char* name, const QString& value) {
    if (plainAscii(value) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\\')))
        return QByteArray(name) + "=\"" + value.toLatin1() + "\"";
    return QByteArray(name) + "*=UTF-8''" + QUrl::toPercentEncoding(value);
}

QString bareAddress(const QString& address) {
    const QString trimmed = address.trimmed();
    const QRegularExpressionMatch bracketed = QRegularExpression(QStringLiteral("<([^>]*)>")).match(trimmed);
    return bracketed.hasMatch() ? bracketed.captured(1) : trimmed;
}

QByteArray envelopeAddress(const QString& address) {
    return "<" + bareAddress(address).toUtf8() + ">";
}

// A message's own identifier, unique and in the domain of the sender's address.
QByteArray messageId(const QByteArray& sender, const QDateTime& date) {
    const QByteArray domain = sender.mid(sender.lastIndexOf('@') + 1);
    return "<" + QByteArray::number(date.toMSecsSinceEpoch(), 36) + "." +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".glossavan@" + domain + ">";
}

}  // namespace

QByteArray senderAddress(const QString& text) {
    // An unquoted display name, then the address in angle brackets; or the address alone.
    static const QRegularExpression named(QStringLiteral("^[^<>@,;:\"]*<([^<>]*)>$"));
    // A dot-atom before the "@" (letters, digits and the marks mail allows),
    // a domain name after it.
    static const QRegularExpression local(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*$"));
    static const QRegularExpression domain(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = named.match(trimmed);
    const QString address = match.hasMatch() ? match.captured(1).trimmed() : trimmed;
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at > 0 && local.match(address.left(at)).hasMatch()) {
        const QByteArray ace = QUrl::toAce(address.mid(at + 1));
        if (domain.match(QString::fromLatin1(ace)).hasMatch()) return address.left(at).toLatin1() + "@" + ace;
    }
    throw NetError("The sender of the mail must be one address, such as name@example.com.");
}

QByteArray composeMessage(const MailMessage& message, const QDateTime& date) {
    refuseLineBreak(message.from, "sender address");
    const QByteArray sender = senderAddress(message.from);
    for (const QString& to : message.to) refuseLineBreak(to, "recipient address");
    refuseLineBreak(message.cc, "copy address");
    refuseLineBreak(message.subject, "subject");

    QByteArray attachment;
    if (!message.attachmentPath.trimmed().isEmpty()) {
        QFile file(message.attachmentPath);
        if (!file.open(QIODevice::ReadOnly))
            throw NetError(QStringLiteral("The file '%1' could not be read: %2")
                               .arg(message.attachmentPath, file.errorString())
                               .toStdString());
        attachment = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw NetError(QStringLiteral("The file '%1' could not be read: %2")
                               .arg(message.attachmentPath, file.errorString())
                               .toStdString());
    }

    const QByteArray boundary = "=_glossavan_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "_";
    QByteArray out;
    out += "From: " + sender + kCrLf;
    out += "To: " + headerText(message.to.join(QStringLiteral(", "))) + kCrLf;
    if (!message.cc.trimmed().isEmpty()) out += "Cc: " + headerText(message.cc.trimmed()) + kCrLf;
    out += "Subject: " + headerText(message.subject) + kCrLf;
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + kCrLf;
    out += "Message-ID: " + messageId(sender, date) + kCrLf;
    out += "MIME-Version: 1.0" + kCrLf;
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"" + kCrLf + kCrLf;

    // The text part: every line closed by CR LF, whatever ended it before.
    QString body = message.body;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    out += "--" + boundary + kCrLf;
    out += "Content-Type: text/plain; charset=UTF-8" + kCrLf;
    out += "Content-Transfer-Encoding: base64" + kCrLf + kCrLf;
    out += base64Lines(body.toUtf8());

    if (!message.attachmentPath.trimmed().isEmpty()) {
        const QString name = QFileInfo(message.attachmentPath).fileName();
        out += "--" + boundary + kCrLf;
        out += "Content-Type: application/octet-stream; " + nameParameter("name", name) + kCrLf;
        out += "Content-Transfer-Encoding: base64" + kCrLf;
        out += "Content-Disposition: attachment; " + nameParameter("filename", name) + kCrLf + kCrLf;
        out += base64Lines(attachment);
    }
    out += "--" + boundary + "--" + kCrLf;
    return out;
}

namespace {

struct Upload {
    const QByteArray* data;
    qsizetype at = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* source) {
    auto* upload = static_cast<Upload*>(source);
    const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(size * count), upload->data->size() - upload->at);
    std::memcpy(buffer, upload->data->constData() + upload->at, static_cast<size_t>(n));
    upload->at += n;
    return static_cast<size_t>(n);
}

}  // namespace

void sendMail(const SmtpServer& server, const MailMessage& message, const std::function<void()>& tick) {
    const QByteArray data = composeMessage(message);
    // The connection's socket, while it is open; declared before the handle,
    // which closes it as it goes.
    int fd = -1;
    CurlHandle curl;
    CURL* c = curl.get();
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(server.host).arg(server.port).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    const Limits& limits = server.limits;
    // libcurl's connecting takes in the greeting and the log-in; the watch
    // gives the connection and the greeting timeoutMs, each reply replyTimeoutMs.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.timeoutMs + 4 * limits.replyTimeoutMs));
    // The watch keeps every limit, the wait for the answer to QUIT's too; libcurl's
    // own only stops a wait that nothing else would.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 24L * 3600L);
    // Closed, QUIT and all, before the transfer counts as ended: while it is watched.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    if (!server.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    const QByteArray from = "<" + senderAddress(message.from) + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    struct curl_slist* recipients = nullptr;
    for (const QString& to : message.to) {
        for (const QString& one : to.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (one.trimmed().isEmpty()) continue;
            recipients = curl_slist_append(recipients, envelopeAddress(one).constData());
        }
    }
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> freeRecipients(recipients, &curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    Upload upload{&data};
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    using Opened = int (*)(void*, curl_socket_t, curlsocktype);
    const Opened opened = [](void* socket, curl_socket_t opened, curlsocktype) {
        *static_cast<int*>(socket) = opened;
        return static_cast<int>(CURL_SOCKOPT_OK);
    };
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, opened);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &fd);
    curl.setClosing([&fd](int closed) {
        if (fd == closed) fd = -1;
        return ::close(closed);
    });

    TransferWatch watch(limits);
    watch.start(TransferWatch::Step::Upload, 0);
    const bool ok = curl.perform(tick, [&](qint64 received, qint64 sent) {
        return watch.look(received, sent, curl.replies(), fd, upload.at == data.size());
    });
    // A relay that took the message has it, whether it answers QUIT or not.
    if (ok) return;
    if (!watch.gaveUp().isEmpty()) throw NetError(watch.gaveUp().toStdString());
    throw NetError(curl.failure().toStdString());
}

}  // namespace net

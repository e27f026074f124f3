#include "platform/net/smtpsender.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cstring>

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

// A message's own identifier, unique and in the sender's domain (in ASCII
// form); "localhost" when the sender's address names none usable.
QByteArray messageId(const QString& from, const QDateTime& date) {
    const QString address = bareAddress(from);
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    QByteArray domain = at < 0 ? QByteArray() : QUrl::toAce(address.mid(at + 1).trimmed());
    if (!QRegularExpression(QStringLiteral("^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*$"))
             .match(QString::fromLatin1(domain))
             .hasMatch())
        domain = "localhost";
    return "<" + QByteArray::number(date.toMSecsSinceEpoch(), 36) + "." +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".glossavan@" + domain + ">";
}

}  // namespace

QByteArray composeMessage(const MailMessage& message, const QDateTime& date) {
    refuseLineBreak(message.from, "sender address");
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
    out += "From: " + headerText(message.from) + kCrLf;
    out += "To: " + headerText(message.to.join(QStringLiteral(", "))) + kCrLf;
    if (!message.cc.trimmed().isEmpty()) out += "Cc: " + headerText(message.cc.trimmed()) + kCrLf;
    out += "Subject: " + headerText(message.subject) + kCrLf;
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + kCrLf;
    out += "Message-ID: " + messageId(message.from, date) + kCrLf;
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

void sendMail(const SmtpServer& server, const MailMessage& message) {
    const QByteArray data = composeMessage(message);
    CurlHandle curl;
    CURL* c = curl.get();
    const QByteArray url = QStringLiteral("smtp://%1:%2").arg(server.host).arg(server.port).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(server.timeoutMs));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((server.timeoutMs + 999) / 1000));
    if (!server.user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, server.user.toUtf8().constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, server.password.toUtf8().constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, envelopeAddress(message.from).constData());
    struct curl_slist* recipients = nullptr;
    for (const QString& to : message.to) {
        for (const QString& one : to.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (one.trimmed().isEmpty()) continue;
            recipients = curl_slist_append(recipients, envelopeAddress(one).constData());
        }
    }
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients);
    Upload upload{&data};
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    const bool ok = curl.perform();
    curl_slist_free_all(recipients);
    if (!ok) throw NetError(curl.failure().toStdString());
}

}  // namespace net

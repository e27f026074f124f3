#include "platform/net/ftpsession.h"

#include <curl/curl.h>

#include <QFile>

#include "platform/net/curlhandle.h"

namespace net {

namespace {

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    const qint64 bytes = static_cast<qint64>(size * count);
    // A short write stops the transfer with an error.
    return static_cast<QFile*>(file)->write(data, bytes) == bytes ? size * count : 0;
}

size_t readFromFile(char* buffer, size_t size, size_t count, void* file) {
    const qint64 read = static_cast<QFile*>(file)->read(buffer, static_cast<qint64>(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

}  // namespace

FtpSession::FtpSession(FtpAccount account) : account_(std::move(account)) {}

FtpSession::~FtpSession() = default;

QString FtpSession::urlOf(const QString& remoteName) const {
    return QStringLiteral("ftp://%1:%2/").arg(account_.host).arg(account_.port) +
           QString::fromLatin1(CurlHandle::escape(remoteName));
}

void FtpSession::report(qint64 bytes) {
    if (bytes == reported_ || !progress_) return;
    reported_ = bytes;
    progress_(bytes);
}

bool FtpSession::run() {
    CURL* c = curl_->get();
    reported_ = -1;
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, mode_ == Mode::Ascii ? 1L : 0L);
    using Info = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    const Info onProgress = [](void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) -> int {
        static_cast<FtpSession*>(self)->report(static_cast<qint64>(down > up ? down : up));
        return 0;
    };
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, progress_ ? 0L : 1L);
    const bool ok = curl_->perform();
    lastReply_ = ok ? curl_->lastReply() : curl_->failure();
    return ok;
}

bool FtpSession::login() {
    curl_ = std::make_unique<CurlHandle>();
    CURL* c = curl_->get();
    const QByteArray user = account_.user.toUtf8();
    const QByteArray password = account_.password.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(account_.timeoutMs));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((account_.timeoutMs + 999) / 1000));
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // Passive data connections (libcurl's default, said here).
    curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr);
    // A transfer that stalls for a minute is given up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    const QByteArray url = urlOf(QString()).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const bool ok = run();
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    if (!ok) curl_.reset();
    return ok;
}

bool FtpSession::retrieve(const QString& remoteName, const QString& localPath) {
    if (!curl_ && !login()) return false;
    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        lastReply_ = QStringLiteral("The file '%1' could not be written: %2").arg(localPath, file.errorString());
        return false;
    }
    CURL* c = curl_->get();
    const QByteArray url = urlOf(remoteName).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &file);
    bool ok = run();
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    if (ok && mode_ == Mode::Binary) {
        // The size the server gave before sending; an ASCII transfer may change it.
        curl_off_t announced = -1;
        curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced >= 0 && announced != file.size()) {
            lastReply_ = QStringLiteral("Only %1 of %2 bytes of '%3' were received.")
                             .arg(file.size())
                             .arg(static_cast<qint64>(announced))
                             .arg(remoteName);
            ok = false;
        }
    }
    if (ok && !file.flush()) {
        lastReply_ = QStringLiteral("The file '%1' could not be written: %2").arg(localPath, file.errorString());
        ok = false;
    }
    file.close();
    if (!ok) file.remove();
    return ok;
}

bool FtpSession::store(const QString& localPath, const QString& remoteName) {
    if (!curl_ && !login()) return false;
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        lastReply_ = QStringLiteral("The file '%1' could not be read: %2").arg(localPath, file.errorString());
        return false;
    }
    CURL* c = curl_->get();
    const QByteArray url = urlOf(remoteName).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &readFromFile);
    curl_easy_setopt(c, CURLOPT_READDATA, &file);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    bool ok = run();
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    if (ok) {
        curl_off_t sent = 0;
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (sent != file.size()) {
            lastReply_ = QStringLiteral("Only %1 of %2 bytes of '%3' were sent.")
                             .arg(static_cast<qint64>(sent))
                             .arg(file.size())
                             .arg(localPath);
            ok = false;
        }
    }
    return ok;
}

void FtpSession::logout() {
    // libcurl says QUIT as it closes the connection.
    curl_.reset();
}

}  // namespace net

#include "platform/net/ftpsession.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>

#include "platform/net/curlhandle.h"

namespace net {

namespace {

size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    const qint64 bytes = static_cast<qint64>(size * count);
    // A short write stops the transfer with an error.
    return static_cast<QFile*>(file)->write(data, bytes) == bytes ? size * count : 0;
}

}  // namespace

FtpSession::FtpSession(FtpAccount account) : account_(std::move(account)), watch_(account_.limits) {}

FtpSession::~FtpSession() {
    // The handle's sockets close through this object's callbacks.
    curl_.reset();
    if (drainingFd_ >= 0) ::close(drainingFd_);
}

QString FtpSession::urlOf(const QString& remoteName) const {
    return QStringLiteral("ftp://%1:%2/").arg(account_.host).arg(account_.port) +
           QString::fromLatin1(CurlHandle::escape(remoteName));
}

int FtpSession::onSocketOpened(void* self, int fd, int) {
    auto* session = static_cast<FtpSession*>(self);
    // Once the server has greeted, every new connection is a data connection.
    if (session->curl_ && session->curl_->replies() > 0) session->dataFd_ = fd;
    return CURL_SOCKOPT_OK;
}

int FtpSession::onSocketClosing(void* self, int fd) {
    auto* session = static_cast<FtpSession*>(self);
    if (fd == session->dataFd_) {
        session->dataFd_ = -1;
        if (session->step_ == Step::Upload && session->sourceEnded_ && session->drainingFd_ < 0) {
            // The server learns the upload's end from this side's close, but
            // what is still queued here reaches it only as it reads: the end is
            // sent after it, and the socket is kept to see it drain.
            ::shutdown(fd, SHUT_WR);
            session->drainingFd_ = fd;
            return 0;
        }
    }
    return ::close(fd);
}

size_t FtpSession::readFromFile(char* buffer, size_t size, size_t count, void* self) {
    auto* session = static_cast<FtpSession*>(self);
    const qint64 read = session->source_->read(buffer, static_cast<qint64>(size * count));
    if (read < 0) return CURL_READFUNC_ABORT;
    // libcurl stops asking once it has the size it was given.
    if (read == 0 || session->source_->atEnd()) session->sourceEnded_ = true;
    return static_cast<size_t>(read);
}

bool FtpSession::run(Step step) {
    CURL* c = curl_->get();
    step_ = step;
    watch_.start(step, curl_->replies());
    sourceEnded_ = false;
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, mode_ == Mode::Ascii ? 1L : 0L);
    struct CloseDraining {
        int& fd;
        ~CloseDraining() {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    } closeDraining{drainingFd_};
    const bool ok = curl_->perform(
        [this] {
            if (progress_) progress_(watch_.moved());
        },
        [this](qint64 received, qint64 sent) {
            // The data connection is given up once drained; until then it is the one watched.
            const int fd = drainingFd_ >= 0 ? drainingFd_ : dataFd_;
            return watch_.look(received, sent, curl_->replies(), fd, drainingFd_ >= 0);
        });
    if (!watch_.gaveUp().isEmpty())
        lastReply_ = watch_.gaveUp();
    else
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
    // libcurl's connecting takes in the log-in; the watch gives the connection
    // and the greeting timeoutMs, and each reply after it replyTimeoutMs.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(account_.limits.timeoutMs + 4 * account_.limits.replyTimeoutMs));
    // The other limits are kept by the watch; libcurl's own only stops a wait
    // that nothing else would.
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 24L * 3600L);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // Passive data connections (libcurl's default, said here).
    curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr);
    using Opened = int (*)(void*, curl_socket_t, curlsocktype);
    const Opened opened = [](void* self, curl_socket_t fd, curlsocktype purpose) {
        return onSocketOpened(self, fd, static_cast<int>(purpose));
    };
    curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, opened);
    curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, this);
    curl_->setClosing([this](int fd) { return onSocketClosing(this, fd); });
    const QByteArray url = urlOf(QString()).toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const bool ok = run(Step::Command);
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
    bool ok = false;
    try {
        ok = run(Step::Download);
    } catch (...) {
        curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
        file.close();
        file.remove();
        throw;
    }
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
    source_ = &file;
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &FtpSession::readFromFile);
    curl_easy_setopt(c, CURLOPT_READDATA, this);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    struct Forget {
        FtpSession& session;
        ~Forget() {
            CURL* c = session.curl_->get();
            curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
            curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
            session.source_ = nullptr;
        }
    };
    bool ok = false;
    {
        const Forget forget{*this};
        ok = run(Step::Upload);
    }
    if (ok) {
        // libcurl took the server's "226" (or "250") as the end; all of the file must have gone.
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

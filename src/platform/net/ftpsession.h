#pragma once
// An FTP session: log in, then retrieve files into local files and store local
// files, in ASCII or binary mode, over passive data connections, with TLS when
// the server offers it. The connection is kept between transfers; logging out
// (or the end of the object) closes it. Every transfer's result is checked: a
// reply of refusal, a lost connection or a download shorter than the size the
// server gave is a failure, and lastReply() tells why.

#include <QString>
#include <functional>
#include <memory>

namespace net {

class CurlHandle;

struct FtpAccount {
    QString host;
    int port = 21;
    QString user;
    QString password;
    int timeoutMs = 3000;  // for connecting and for each reply of the server
};

class FtpSession {
public:
    enum class Mode { Ascii, Binary };
    // Bytes moved so far by the transfer under way.
    using Progress = std::function<void(qint64 bytes)>;

    explicit FtpSession(FtpAccount account);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    void setMode(Mode mode) { mode_ = mode; }
    Mode mode() const { return mode_; }
    void setProgress(Progress progress) { progress_ = std::move(progress); }

    // Connects and logs in; false when that failed (lastReply says why).
    bool login();
    // Retrieves the file `remoteName` of the login folder into `localPath`,
    // replacing it. On a failure the local file is removed.
    bool retrieve(const QString& remoteName, const QString& localPath);
    // Stores the local file under `remoteName` in the login folder.
    bool store(const QString& localPath, const QString& remoteName);
    // Ends the session; the next transfer logs in again.
    void logout();

    // Why the last step failed: the server's reply, or the reason the connection
    // could not be made or was lost. After a success, the server's last reply.
    QString lastReply() const { return lastReply_; }

private:
    QString urlOf(const QString& remoteName) const;
    bool run();
    void report(qint64 bytes);

    FtpAccount account_;
    Mode mode_ = Mode::Ascii;
    Progress progress_;
    std::unique_ptr<CurlHandle> curl_;
    QString lastReply_;
    qint64 reported_ = -1;
};

}  // namespace net

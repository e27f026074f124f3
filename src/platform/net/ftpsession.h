#pragma once
// An FTP session: log in, then retrieve files into local files and store local
// files, in ASCII or binary mode, over passive data connections, with TLS when
// the server offers it. The connection is kept between transfers; logging out
// (or the end of the object) closes it. Every transfer's result is checked: a
// reply of refusal, a lost connection or a download shorter than the size the
// server gave is a failure, and lastReply() tells why.
//
// Every step runs on a thread of its own while the caller's thread calls the
// progress function at least every 100 ms, moving or not; an exception thrown
// by it stops the step at once and passes on. The account's limits end a step
// whose server has stopped answering (see TransferWatch; servers wait seconds
// before refusing a password, hence the long reply limit).

#include <QString>
#include <functional>
#include <memory>
#include <utility>

#include "platform/net/transferwatch.h"

class QFile;

namespace net {

class CurlHandle;

struct FtpAccount {
    QString host;
    int port = 21;
    QString user;
    QString password;
    Limits limits;
};

class FtpSession {
public:
    enum class Mode { Ascii, Binary };
    // Bytes moved so far by the step under way (for an upload: those the
    // server's system has taken); called at least every 100 ms, moving or not.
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
    // replacing it. On a failure (or an exception of the progress function)
    // the local file is removed.
    bool retrieve(const QString& remoteName, const QString& localPath);
    // Stores the local file under `remoteName` in the login folder.
    bool store(const QString& localPath, const QString& remoteName);
    // Ends the session; the next transfer logs in again.
    void logout();

    // Why the last step failed: the server's reply, or the reason the connection
    // could not be made or was lost. After a success, the server's last reply.
    QString lastReply() const { return lastReply_; }

private:
    using Step = TransferWatch::Step;
    QString urlOf(const QString& remoteName) const;
    bool run(Step step);
    static int onSocketOpened(void* self, int fd, int purpose);
    static int onSocketClosing(void* self, int fd);
    static size_t readFromFile(char* buffer, size_t size, size_t count, void* self);

    FtpAccount account_;
    Mode mode_ = Mode::Ascii;
    Progress progress_;
    QString lastReply_;
    TransferWatch watch_;
    Step step_ = Step::Command;
    QFile* source_ = nullptr;   // the file being stored
    bool sourceEnded_ = false;  // all of it was handed to libcurl
    int dataFd_ = -1;           // the data connection of the transfer under way
    int drainingFd_ = -1;       // an upload's data connection, closed for writing, still draining

    std::unique_ptr<CurlHandle> curl_;
};

}  // namespace net

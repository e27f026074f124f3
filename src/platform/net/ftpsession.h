#pragma once
// An FTP session: log in, then retrieve files into local files and store local
// files, in ASCII or binary mode, over passive data connections, with TLS when
// the server offers it. The connection is kept between transfers; logging out
// (or the end of the object) closes it. Every transfer's result is checked: a
// reply of refusal, a lost connection or a download shorter than the size the
// server gave is a failure, and lastReply() tells why.
//
// Every step runs on a thread of its own while the caller's thread calls the
// progress function at least every 100 ms, moving or not. Two limits end a
// step whose server has stopped answering: a reply to a command is awaited for
// replyTimeoutMs (servers wait seconds before refusing a password), and a
// transfer that moves nothing for stallTimeoutMs is given up. After the last
// byte of an upload, the server's "226" is awaited as long as the data still
// drains into the server, then like any reply, plus the time the server needs
// to read what it holds at the rate it has been reading.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QFile;

namespace net {

class CurlHandle;

struct FtpAccount {
    QString host;
    int port = 21;
    QString user;
    QString password;
    int timeoutMs = 3000;        // for connecting and the server's greeting
    int replyTimeoutMs = 15000;  // for each reply of the server to a command
    // The longest any transfer may stand still. Longer than the time-out above:
    // a server that keeps to a rate pauses for up to two seconds at a time, and
    // a pause is seen up to a second late.
    int stallTimeoutMs = 5000;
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
    enum class Step { Command, Download, Upload };
    QString urlOf(const QString& remoteName) const;
    bool run(Step step);
    // libcurl's progress function, on the transfer's thread: keeps the count
    // and ends the step (non-zero) when the server has stopped answering.
    int watch(qint64 received, qint64 sent);
    qint64 acknowledged(qint64 sent) const;
    static int onSocketOpened(void* self, int fd, int purpose);
    static int onSocketClosing(void* self, int fd);
    static size_t readFromFile(char* buffer, size_t size, size_t count, void* self);

    FtpAccount account_;
    Mode mode_ = Mode::Ascii;
    Progress progress_;
    QString lastReply_;
    std::atomic<qint64> moved_{0};

    // What the transfer's thread keeps about the step under way.
    struct Watch {
        Step step = Step::Command;
        qint64 moved = 0;
        int replies = 0;
        qint64 lastMotion = 0;                           // ms
        qint64 firstData = -1;                           // ms, when the first byte moved
        qint64 drainedAt = -1;                           // ms, when an upload's data had all reached the server
        qint64 readingTime = 0;                          // ms the server is given to read what it holds
        std::vector<std::pair<qint64, qint64>> samples;  // (ms, bytes), at most one a 250 ms
        QString gaveUp;                                  // why the step was given up; empty when it was not
    } watch_;
    QFile* source_ = nullptr;   // the file being stored
    bool sourceEnded_ = false;  // all of it was handed to libcurl
    int dataFd_ = -1;           // the data connection of the transfer under way
    int drainingFd_ = -1;       // an upload's data connection, closed for writing, still draining

    std::unique_ptr<CurlHandle> curl_;
};

}  // namespace net

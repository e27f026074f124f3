#pragma once
// One libcurl easy handle with what every transfer of ours keeps from it: the
// library's error text and the server's last reply line. FTP and SMTP replies
// reach libcurl's header callback, so the last one is at hand after a failure.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

typedef void CURL;

namespace net {

// A network failure, with the server's reply or libcurl's reason as its message.
class NetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CurlHandle {
public:
    CurlHandle();
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return curl_; }

    // Looks at a transfer under way, on the transfer's thread, at least every
    // WatchMs, given the bytes received and sent so far; returning false stops it.
    static constexpr int WatchMs = 100;
    using Watch = std::function<bool(qint64 received, qint64 sent)>;
    // Runs the transfer set up on the handle on a thread of its own while this
    // thread calls `tick` at least every TickMs until it has ended, so that the
    // caller's window stays drawn whatever the server does; true when libcurl
    // reports success. When `tick` throws, the transfer is stopped at once
    // (its connections are shut down, which ends any wait of libcurl's for a
    // server, so no wait holds the caller's thread) and the exception passes
    // on once it has. Without `tick` the transfer runs on this thread.
    static constexpr int TickMs = 100;
    bool perform(const std::function<void()>& tick = {}, const Watch& watch = {});
    // How many reply lines the server has sent on this handle so far (any thread).
    int replies() const { return replies_.load(); }
    // The server's last reply (its text without the line end); empty when none came.
    QString lastReply() const { return lastReply_; }
    // Why the last perform failed: the server's last reply when it is an error
    // reply, else libcurl's description. Empty after a success.
    QString failure() const { return failure_; }
    // The reply code of the last command answered.
    long replyCode() const;
    // `text` with every byte that is not unreserved in a URL percent-encoded.
    static QByteArray escape(const QString& text);
    // Closes the handle's sockets in place of ::close (libcurl's close-socket
    // function is the handle's own: it keeps count of the open sockets).
    using Closing = std::function<int(int fd)>;
    void setClosing(Closing closing) { closing_ = std::move(closing); }

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, qint64 received, qint64 sent);
    // The transfer itself, on the thread that runs it.
    bool run(const Watch& watch);
    // Stops the transfer under way on another thread and wakes it at once.
    void stop();
    static int onOpenSocket(void* self, int purpose, void* address);
    static int onCloseSocket(void* self, int fd);
    CURL* curl_ = nullptr;
    void* multi_ = nullptr;
    const Watch* watch_ = nullptr;  // of the transfer under way
    QString lastReply_;
    QString failure_;
    std::atomic<int> replies_{0};
    std::atomic<bool> abort_{false};
    std::mutex socketsMutex_;  // a socket is closed, and shut down, under it
    std::vector<int> sockets_;
    Closing closing_;
    char errorBuffer_[256] = {};
};

}  // namespace net

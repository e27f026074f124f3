/*
 * Runs one libcurl transfer at a time on an easy handle driven through a multi handle of its own,
 * stepping and polling so that a caller's watch sees the bytes received and sent and can end the
 * transfer. perform() runs it on the calling thread or, given a tick, on a worker thread while the
 * caller calls tick about every TickMs. stop() may come from another thread: it sets the abort
 * flag, shuts down every socket libcurl opened through this handle's callbacks, and wakes the
 * poll. The socket callbacks keep sockets_ under socketsMutex_ for that reason.
 */
#include "platform/net/curlhandle.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace net {

namespace {

// curl_global_init must run before any handle and not concurrently; call_once makes simultaneous
// first constructions wait on a single initialisation.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlHandle::CurlHandle() {
    initialiseOnce();
    curl_ = curl_easy_init();
    multi_ = curl_multi_init();
    // Either init can fail alone, so both are released before throwing.
    if (!curl_ || !multi_) {
        curl_easy_cleanup(curl_);
        curl_multi_cleanup(multi_);
        throw NetError("The network library could not be started.");
    }
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &CurlHandle::onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    // Without signals libcurl can be driven from perform()'s worker thread.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // TLS whenever the server offers it; a server that does not is used in the clear.
    curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    using Open = curl_socket_t (*)(void*, curlsocktype, curl_sockaddr*);
    // Captureless lambdas convert to the plain function pointers libcurl expects; `self` comes
    // back as this through the matching DATA option.
    const Open open = [](void* self, curlsocktype purpose, curl_sockaddr* address) {
        return static_cast<curl_socket_t>(onOpenSocket(self, static_cast<int>(purpose), address));
    };
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETFUNCTION, open);
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETDATA, this);
    using Close = int (*)(void*, curl_socket_t);
    const Close close = [](void* self, curl_socket_t fd) { return onCloseSocket(self, static_cast<int>(fd)); };
    curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETFUNCTION, close);
    curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETDATA, this);
}

CurlHandle::~CurlHandle() {
    curl_easy_cleanup(curl_);
    curl_multi_cleanup(multi_);
}

size_t CurlHandle::onHeader(char* data, size_t size, size_t count, void* self) {
    const size_t bytes = size * count;
    // Trimming drops the line end, and the blank line closing the headers is skipped, so
    // lastReply_ holds the last non-empty header line. Returning fewer than `bytes` would make
    // libcurl fail the transfer.
    QString line = QString::fromUtf8(data, static_cast<qsizetype>(bytes)).trimmed();
    if (!line.isEmpty()) {
        auto* handle = static_cast<CurlHandle*>(self);
        handle->lastReply_ = line;
        ++handle->replies_;
    }
    return bytes;
}

int CurlHandle::onOpenSocket(void* self, int, void* address) {
    const auto* to = static_cast<const curl_sockaddr*>(address);
    const int fd = ::socket(to->family, to->socktype, to->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    auto* handle = static_cast<CurlHandle*>(self);
    const std::lock_guard<std::mutex> lock(handle->socketsMutex_);
    handle->sockets_.push_back(fd);
    return fd;
}

int CurlHandle::onCloseSocket(void* self, int fd) {
    auto* handle = static_cast<CurlHandle*>(self);
    const std::lock_guard<std::mutex> lock(handle->socketsMutex_);
    std::erase(handle->sockets_, fd);
    // The number leaves the list under the lock before it is closed, so stop() never shuts down a
    // number a new socket may since have taken.
    return handle->closing_ ? handle->closing_(fd) : ::close(fd);
}

void CurlHandle::stop() {
    abort_ = true;
    {
        // libcurl waits for some replies in a step of its own, looking at the
        // abort only about once a second: a shut-down connection ends the wait.
        const std::lock_guard<std::mutex> lock(socketsMutex_);
        // Shut down, not closed: libcurl still owns each socket and closes it through
        // onCloseSocket.
        for (const int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    curl_multi_wakeup(multi_);
}

int CurlHandle::onProgress(void* self, qint64 received, qint64 sent) {
    auto* handle = static_cast<CurlHandle*>(self);
    if (handle->abort_.load()) return 1;
    // Any nonzero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK; a watch that is empty
    // lets the transfer go on.
    return handle->watch_ && *handle->watch_ && !(*handle->watch_)(received, sent) ? 1 : 0;
}

bool CurlHandle::run(const Watch& watch) {
    errorBuffer_[0] = '\0';
    lastReply_.clear();
    failure_.clear();
    // libcurl waits for some replies within a step of its own (the end of an
    // upload, the log-in), calling its progress function meanwhile: the watch
    // looks from there, too.
    watch_ = &watch;
    using Info = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    const Info progress = [](void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        return onProgress(self, static_cast<qint64>(down), static_cast<qint64>(up));
    };
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    CURLM* multi = multi_;
    curl_multi_add_handle(multi, curl_);
    CURLcode code = CURLE_OK;
    bool stopped = false;
    for (int running = 1;;) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            const CURLMsg* message = curl_multi_info_read(multi, &left);
            // Ending with no DONE message counts as success.
            code = message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_OK;
            break;
        }
        curl_off_t received = 0;
        curl_off_t sent = 0;
        curl_easy_getinfo(curl_, CURLINFO_SIZE_DOWNLOAD_T, &received);
        curl_easy_getinfo(curl_, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (abort_.load() || (watch && !watch(static_cast<qint64>(received), static_cast<qint64>(sent)))) {
            stopped = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, WatchMs, nullptr);
    }
    curl_multi_remove_handle(multi, curl_);
    watch_ = nullptr;
    // A stop seen by the loop reads the same as one libcurl reported, so the failure text comes
    // from the same choice below.
    if (stopped) code = CURLE_ABORTED_BY_CALLBACK;
    if (code == CURLE_OK) return true;
    const long reply = replyCode();
    // A reply of 400 or more reports the server's last header line; otherwise libcurl's detailed
    // message, else the general words for the code.
    if (reply >= 400 && !lastReply_.isEmpty())
        failure_ = lastReply_;
    else if (errorBuffer_[0] != '\0')
        failure_ = QString::fromUtf8(errorBuffer_);
    else
        failure_ = QString::fromUtf8(curl_easy_strerror(code));
    return false;
}

bool CurlHandle::perform(const std::function<void()>& tick, const Watch& watch) {
    // Cleared first so an earlier stop() does not end this transfer.
    abort_ = false;
    if (!tick) return run(watch);
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool ok = false;
    // The handle is used by the worker alone until it has ended.
    std::thread worker([&] {
        const bool result = run(watch);
        const std::lock_guard<std::mutex> lock(mutex);
        ok = result;
        finished = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate returns false when TickMs passes unfinished, so tick runs once per wait; the
    // lock is released around it so the worker can record its result.
    while (!ended.wait_for(lock, std::chrono::milliseconds(TickMs), [&] { return finished; })) {
        lock.unlock();
        try {
            tick();
        } catch (...) {
            // The worker refers to this frame's locals, so it is ended and joined before the
            // exception leaves; abort_ is cleared after so the handle can run again.
            stop();
            worker.join();
            abort_ = false;
            throw;
        }
        lock.lock();
    }
    lock.unlock();
    worker.join();
    return ok;
}

long CurlHandle::replyCode() const {
    long code = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

QByteArray CurlHandle::escape(const QString& text) {
    return QUrl::toPercentEncoding(text);
}

}  // namespace net

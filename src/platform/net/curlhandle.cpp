#include "platform/net/curlhandle.h"

#include <curl/curl.h>

#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace net {

namespace {

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlHandle::CurlHandle() {
    initialiseOnce();
    curl_ = curl_easy_init();
    if (!curl_) throw NetError("The network library could not be started.");
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &CurlHandle::onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // TLS whenever the server offers it; a server that does not is used in the clear.
    curl_easy_setopt(curl_, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
}

CurlHandle::~CurlHandle() {
    curl_easy_cleanup(curl_);
}

size_t CurlHandle::onHeader(char* data, size_t size, size_t count, void* self) {
    const size_t bytes = size * count;
    QString line = QString::fromUtf8(data, static_cast<qsizetype>(bytes)).trimmed();
    if (!line.isEmpty()) {
        auto* handle = static_cast<CurlHandle*>(self);
        handle->lastReply_ = line;
        ++handle->replies_;
    }
    return bytes;
}

bool CurlHandle::perform() {
    errorBuffer_[0] = '\0';
    lastReply_.clear();
    failure_.clear();
    const CURLcode code = curl_easy_perform(curl_);
    if (code == CURLE_OK) return true;
    const long reply = replyCode();
    if (reply >= 400 && !lastReply_.isEmpty())
        failure_ = lastReply_;
    else if (errorBuffer_[0] != '\0')
        failure_ = QString::fromUtf8(errorBuffer_);
    else
        failure_ = QString::fromUtf8(curl_easy_strerror(code));
    return false;
}

bool CurlHandle::perform(const std::function<void()>& tick) {
    if (!tick) return perform();
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    bool ok = false;
    // The handle is used by the worker alone until it has ended.
    std::thread worker([&] {
        const bool result = perform();
        const std::lock_guard<std::mutex> lock(mutex);
        ok = result;
        finished = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    while (!ended.wait_for(lock, std::chrono::milliseconds(TickMs), [&] { return finished; })) {
        lock.unlock();
        try {
            tick();
        } catch (...) {
            abort_ = true;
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

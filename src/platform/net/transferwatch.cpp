#include "platform/net/transferwatch.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

#include <algorithm>
#include <chrono>

namespace net {

namespace {

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Bytes of the socket's send queue: all of them (those written that the
// peer's system has not acknowledged), or only those not sent off yet.
qint64 queued(int fd, unsigned long request) {
    int bytes = 0;
    if (fd < 0 || ::ioctl(fd, request, &bytes) != 0) return 0;
    return std::max(bytes, 0);
}

// Bytes the peer has sent on the socket so far, whole replies or not.
qint64 heard(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return static_cast<qint64>(info.tcpi_bytes_received);
}

// A whole number of seconds, as the messages give limits.
QString seconds(qint64 ms) {
    return QString::number((ms + 999) / 1000);
}

// The time a server still needs, `now`, to read `bytes` in all at the rate
// it took them over the last two seconds of the samples (or over all of them
// when they are shorter), less the time gone since `firstData`.
qint64 readingTime(const std::vector<std::pair<qint64, qint64>>& samples, qint64 bytes, qint64 now, qint64 firstData) {
    if (samples.empty()) return 0;
    const auto from =
        std::find_if(samples.rbegin(), samples.rend(), [&](const auto& s) { return s.first <= now - 2000; });
    const auto& [t0, b0] = from != samples.rend() ? *from : samples.front();
    if (now <= t0 || bytes <= b0) return 0;
    const double bytesPerMs = static_cast<double>(bytes - b0) / static_cast<double>(now - t0);
    const qint64 whole = static_cast<qint64>(static_cast<double>(bytes) / bytesPerMs);
    return std::max<qint64>(whole - (now - firstData), 0);
}

}  // namespace

void TransferWatch::start(Step step, int replies) {
    step_ = step;
    moved_ = 0;
    drained_ = 0;
    replies_ = replies;
    heard_ = 0;
    lastMotion_ = nowMs();
    firstData_ = -1;
    longestPause_ = 0;
    jumpBase_ = 0;
    jumpAt_ = 0;
    drainedAt_ = -1;
    readingTime_ = 0;
    samples_.clear();
    gaveUp_.clear();
}

bool TransferWatch::look(qint64 received, qint64 sent, int replies, int dataFd, bool handedOver) {
    const qint64 now = nowMs();
    qint64 moved = received;
    qint64 drained = received;
    if (step_ == Step::Upload) {
        moved = std::max<qint64>(sent - queued(dataFd, SIOCOUTQ), 0);
        drained = std::max<qint64>(sent - queued(dataFd, SIOCOUTQNSD), 0);
    }
    const bool dataMoved = moved != moved_.load() || drained != drained_;
    // Part of a reply is the server answering too: one that stops in the
    // middle of a line has not been silent since the connection was made.
    const qint64 heardNow = heard(dataFd);
    if (dataMoved || replies != replies_ || heardNow != heard_) {
        moved_ = moved;
        drained_ = drained;
        replies_ = replies;
        heard_ = heardNow;
        lastMotion_ = now;
    }
    // A pause of an upload that ended in a jump of it, from the jump before:
    // the system of a server that has stopped reading still takes in a few
    // bytes now and then.
    if (step_ == Step::Upload && moved - jumpBase_ >= MinJump) {
        if (jumpBase_ > 0) longestPause_ = std::max(longestPause_, now - jumpAt_);
        jumpBase_ = moved;
        jumpAt_ = now;
    }
    if (moved > 0) {
        if (firstData_ < 0) firstData_ = now;
        if (samples_.empty() || now - samples_.back().first >= 250) samples_.emplace_back(now, moved);
    }

    qint64 limit = limits_.replyTimeoutMs;
    if (replies_ == 0) {
        limit = limits_.timeoutMs;
    } else if (step_ == Step::Upload && handedOver && queued(dataFd, SIOCOUTQ) == 0) {
        // All of the upload is in the server's system; the server still has to
        // read what it holds there before it answers. It is given the time the
        // whole of it takes at the rate it read lately, less the time gone.
        if (drainedAt_ < 0) {
            drainedAt_ = now;
            readingTime_ = readingTime(samples_, moved, now, firstData_);
        }
        limit += readingTime_;
    } else if (moved > 0) {
        limit = std::max<qint64>(limits_.stallTimeoutMs, 2 * longestPause_);
    }
    if (now - lastMotion_ <= limit) return true;
    gaveUp_ = QStringLiteral("The Server Stopped Answering: Nothing Came From It For %1 Seconds.").arg(seconds(limit));
    return false;
}

}  // namespace net

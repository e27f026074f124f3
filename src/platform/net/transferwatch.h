#pragma once
// When a step of ours gives up on its server. Every step of the FTP and SMTP
// clients is watched alike, at least every 100 ms on the transfer's thread:
// the connection and the greeting are awaited for timeoutMs, a reply to a
// command for replyTimeoutMs, and a transfer that stands still for
// stallTimeoutMs is given up; each counted from the last byte that moved,
// a byte of a reply not yet whole included. Data stands still only while nothing moves at
// all: no byte received, and for an upload none taken by the server's system
// nor sent off from our socket's queue. A server that has taken 64 KiB of an
// upload after a pause is given twice the longest time it took for that, when
// that is longer: one that reads at a steady rate into a large buffer makes
// room for our data only in such jumps, the pauses between them growing with
// its buffer (a few bytes taken meanwhile tell nothing: the system of a server
// that has stopped reading still takes them now and then). After the last byte
// of an upload the server's answer is awaited as long as the data still drains
// into the server, then like any reply, plus the time the server needs to read
// what it holds at the rate it has been reading.

#include <QString>
#include <atomic>
#include <utility>
#include <vector>

namespace net {

struct Limits {
    int timeoutMs = 3000;        // for connecting and the server's greeting
    int replyTimeoutMs = 15000;  // for each reply of the server to a command
    // The longest any transfer may stand still. Longer than the time-out above:
    // a server that keeps to a rate pauses for up to two seconds at a time.
    int stallTimeoutMs = 5000;
};

class TransferWatch {
public:
    enum class Step { Command, Download, Upload };

    explicit TransferWatch(Limits limits = {}) : limits_(limits) {}

    // Starts watching a step; `replies` is the count of the server's replies so far.
    void start(Step step, int replies);
    // One look at the step: the bytes libcurl received and sent, the server's
    // replies so far, the socket that carries the step's data (-1 while there
    // is none; a mail's one connection carries the replies too) and whether
    // all of an upload was handed to it. False when the step is to be given
    // up; gaveUp() then says why.
    bool look(qint64 received, qint64 sent, int replies, int dataFd, bool handedOver);

    // Bytes moved by the step (for an upload: those the server's system has
    // taken); read from any thread.
    qint64 moved() const { return moved_.load(); }
    // Why the step was given up; empty when it was not.
    QString gaveUp() const { return gaveUp_; }

private:
    static constexpr qint64 MinJump = 64 << 10;  // bytes
    Limits limits_;
    Step step_ = Step::Command;
    std::atomic<qint64> moved_{0};
    qint64 drained_ = 0;
    int replies_ = 0;
    qint64 heard_ = 0;                                // bytes the server sent on the watched socket
    qint64 lastMotion_ = 0;                           // ms
    qint64 firstData_ = -1;                           // ms, when the first byte moved
    qint64 longestPause_ = 0;                         // ms, the longest the data stood still and jumped again
    qint64 jumpBase_ = 0;                             // bytes moved at the last jump
    qint64 jumpAt_ = 0;                               // ms, when it was seen
    qint64 drainedAt_ = -1;                           // ms, when an upload's data had all reached the server
    qint64 readingTime_ = 0;                          // ms the server is given to read what it holds
    std::vector<std::pair<qint64, qint64>> samples_;  // (ms, bytes), at most one a 250 ms
    QString gaveUp_;
};

}  // namespace net

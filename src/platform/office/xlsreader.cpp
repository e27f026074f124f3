/*
 * Reads XLS workbooks by starting the helper program with posix_spawn, its standard output on a
 * pipe and its standard input on /dev/null, and decoding what it writes with xls::FrameReader.
 * HelperRun owns one child: its constructor starts it, next() turns each frame, the end of the
 * stream or a silence into a result or a WorkbookError, and its destructor closes the pipe, kills
 * the child and reaps it. XlsReader's constructor runs one "list" child to its end. Each
 * XlsSheetReader starts its own "rows" child on its first next() and hands out that child's 'R'
 * batches row by row.
 */
#include "platform/office/xlsreader.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/office/xlsframes.h"

extern char** environ;

namespace office {

namespace {

// Guards installedHelper, which currentHelper reads and UseHelper swaps.
std::mutex helperMutex;
XlsReader::Helper installedHelper;

// The helper beside the running program, where it is installed (and where the build puts it).
QString defaultHelperProgram() {
    // Without a QCoreApplication, the folder of /proc/self/exe (the running executable on Linux)
    // is used instead.
    return (QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                         : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath()) +
           QStringLiteral("/glossavan-xls");
}

XlsReader::Helper currentHelper(const QString& path) {
    std::lock_guard<std::mutex> lock(helperMutex);
    XlsReader::Helper h = installedHelper;
    if (h.program.isEmpty()) h.program = defaultHelperProgram();
    // FreeXL loads the whole file before the first answer: half a minute, and a second more per megabyte.
    if (h.silenceMs <= 0) h.silenceMs = 30000 + int(std::min<qint64>(QFileInfo(path).size() >> 20, 3600) * 1000);
    return h;
}

QString library() {
    // Spliced in as %1 at the start of messages, hence the trailing comma.
    return QStringLiteral("FreeXL, the library that reads Excel 97-2003 workbooks,");
}

// One run of the helper: started with its arguments, its frames read from a pipe
// (calling `waiting` meanwhile), ended (killed when it still runs) and reaped when
// this goes.
class HelperRun {
public:
    // The helper's argv is the program, then `arguments`, then the path last, matching "list
    // <path>" and "rows <sheet> <maxColumns> <path>".
    HelperRun(const QString& path, const std::vector<std::string>& arguments, Waiting waiting) {
        const XlsReader::Helper helper = currentHelper(path);
        silenceMs_ = helper.silenceMs;
        const std::string program = QFile::encodeName(helper.program).toStdString();
        std::vector<std::string> args{program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        args.push_back(QFile::encodeName(path).toStdString());
        std::vector<char*> argv;
        // These pointers point into `args`, which lives until the constructor returns and so
        // outlasts posix_spawn.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        int pipeFds[2];
        // Both ends are close-on-exec, so neither leaks into the child; the copy that dup2 makes
        // on descriptor 1 does not carry the flag and becomes the child's output.
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) cannotStart(errno, helper.program);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // posix_spawn returns its error number instead of setting errno, so `rc` is what
        // cannotStart reports.
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        if (rc != 0) {
            ::close(pipeFds[0]);
            pid_ = -1;
            cannotStart(rc, helper.program);
        }
        fd_ = pipeFds[0];
        // The FrameReader only reads `fd_`; the destructor closes it.
        frames_ = std::make_unique<xls::FrameReader>(fd_, silenceMs_, std::move(waiting));
    }

    // Closing first, then SIGKILL whether or not the child has already ended, then waitpid
    // (retried on EINTR) leaves no zombie behind.
    ~HelperRun() {
        if (fd_ >= 0) ::close(fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    HelperRun(const HelperRun&) = delete;
    HelperRun& operator=(const HelperRun&) = delete;

    // The next 'S' or 'R' frame; false at the helper's 'Z'. Throws WorkbookError with the
    // helper's own reason, or saying that it failed or gave no answer.
    bool next(char& kind, std::string& payload) {
        // After 'Z' no further read is made.
        if (done_) return false;
        switch (frames_->next(kind, payload)) {
            case xls::FrameReader::Frame:
                break;
            case xls::FrameReader::Silent:
                // With 35000 ms this reads "35 seconds"; below 2000 ms it reads "a second".
                throw WorkbookError(QStringLiteral("%1 gave no answer on this workbook for %2, so it cannot be read.")
                                        .arg(library(), silenceMs_ < 2000
                                                            ? QStringLiteral("a second")
                                                            : QStringLiteral("%1 seconds").arg(silenceMs_ / 1000)));
            // A stream that ends before 'Z' is a failure, even if the child exited with code 0.
            case xls::FrameReader::End:
                throw WorkbookError(QStringLiteral("%1 failed on this workbook (%2), so it cannot be read.")
                                        .arg(library(), howItEnded()));
        }
        // The whole 'E' payload is the message.
        if (kind == 'E') throw WorkbookError(QString::fromUtf8(payload.data(), qsizetype(payload.size())));
        if (kind == 'Z') done_ = true;
        // 'S', 'R' and any other kind go back to the caller, which checks the kind.
        return !done_;
    }

    // Public, so that the code that decodes payloads reports garbled ones the same way.
    [[noreturn]] static void garbled() {
        throw WorkbookError(QStringLiteral("%1 gave an answer that cannot be read.").arg(library()));
    }

private:
    [[noreturn]] static void cannotStart(int error, const QString& program) {
        throw WorkbookError(QStringLiteral("The program that reads Excel 97-2003 workbooks (%1) cannot be started: %2.")
                                .arg(program, QString::fromLocal8Bit(std::strerror(error))));
    }

    // How the helper ended, once its output has ended (given a second to end; the destructor
    // ends it when it has not).
    QString howItEnded() {
        int status = 0;
        pid_t r = 0;
        // Polls up to 100 times, 10 ms apart, for about a second. If the child still runs (r == 0)
        // or waitpid fails, pid_ stays set and the destructor kills it.
        for (int waited = 0; waited < 100 && (r = ::waitpid(pid_, &status, WNOHANG)) == 0; ++waited) ::usleep(10000);
        if (r != pid_) return QStringLiteral("it closed its output without an answer");
        // Reaped here, so the destructor must not signal or wait for a pid the system may reuse.
        pid_ = -1;
        if (WIFSIGNALED(status))
            return QStringLiteral("it ended with signal %1, %2")
                .arg(WTERMSIG(status))
                .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
        // Without WUNTRACED, waitpid reports only children that ended, so a status that is not a
        // signal is an exit.
        return QStringLiteral("it ended with exit code %1 without an answer").arg(WEXITSTATUS(status));
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    int silenceMs_ = 0;
    bool done_ = false;
    std::unique_ptr<xls::FrameReader> frames_;
};

class XlsSheetReader : public SheetReader {
public:
    XlsSheetReader(QString path, int sheet) : path_(std::move(path)), sheet_(sheet) {}

    bool next(SheetRow& row, int maxColumns) override {
        // Also called from the FrameReader's waiting callback, so a stop() made while next() waits
        // for the helper throws out of that wait. stop_ is atomic so that stop() can set it during
        // such a wait.
        stopping();
        if (!run_)
            run_ = std::make_unique<HelperRun>(
                path_,
                std::vector<std::string>{"rows", std::to_string(sheet_), std::to_string(std::max(0, maxColumns))},
                [this] { stopping(); });
        bool garbled = false;
        // batch_ starts empty, so the first call fetches a frame. An 'R' frame with no rows just
        // leads to the next frame.
        while (!xls::ReadRow(batch_, row, garbled)) {
            if (garbled) HelperRun::garbled();
            char kind = 0;
            if (!run_->next(kind, payload_)) return false;
            if (kind != 'R') HelperRun::garbled();
            // batch_ views payload_, which holds these bytes until the next frame is read into it.
            batch_ = xls::PayloadCursor(payload_);
        }
        return true;
    }

    void stop() override { stop_ = true; }

private:
    void stopping() const {
        if (stop_) throw WorkbookError(QStringLiteral("The reading of the worksheet was stopped."));
    }

    QString path_;
    int sheet_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<HelperRun> run_;
    std::string payload_;
    xls::PayloadCursor batch_{std::string_view()};
};

}  // namespace

XlsReader::XlsReader(const QString& path, const Waiting& waiting) : path_(path) {
    // A "list" run. When it goes out of scope the child is killed and reaped.
    HelperRun run(path, {"list"}, waiting);
    char kind = 0;
    std::string payload;
    while (run.next(kind, payload)) {
        xls::PayloadCursor in(payload);
        std::string_view title, first;
        // An 'S' payload holds the title, then the first cell's text; another kind or a short
        // payload is garbled.
        if (kind != 'S' || !in.text(title) || !in.text(first)) HelperRun::garbled();
        titles_.push_back(QString::fromUtf8(title.data(), qsizetype(title.size())));
        firstCells_.emplace_back(first);
    }
}

std::unique_ptr<SheetReader> XlsReader::openSheet(int index) {
    // sheetTitle and firstCell rely on vector::at instead of this check.
    if (index < 0 || index >= sheetCount()) throw WorkbookError(QStringLiteral("The workbook has no such worksheet."));
    return std::make_unique<XlsSheetReader>(path_, index);
}

// The returned helper can be passed back to restore it. currentHelper resolves an empty program or
// a silence of 0 at each run, so a change affects only runs started later.
XlsReader::Helper XlsReader::UseHelper(Helper helper) {
    std::lock_guard<std::mutex> lock(helperMutex);
    return std::exchange(installedHelper, std::move(helper));
}

}  // namespace office

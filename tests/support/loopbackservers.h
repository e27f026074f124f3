#pragma once
// Real FTP and SMTP servers on 127.0.0.1 for the tests of the online services
// (tests/servers/loopback.py under Debian's /usr/bin/python3). Each listens on
// a port its system picks and is stopped by its process id when the object goes.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testing_support {

class LoopbackServer {
public:
    ~LoopbackServer();
    int port() const { return port_; }
    bool running() const { return port_ > 0; }

protected:
    // Starts the script with `arguments` and reads the port it prints.
    void start(const QStringList& arguments);

private:
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
};

// An FTP server with a read account and an upload account (same password) on one folder.
class LoopbackFtp : public LoopbackServer {
public:
    static constexpr const char* ReadUser = "reader";
    static constexpr const char* UploadUser = "uploader";
    static constexpr const char* Password = "secret-ftp";

    struct Options {
        QString shortFile;       // a file sent cut to half while its size is told whole
        int bytesPerSecond = 0;  // every transfer at about this rate; 0: as fast as it goes
        int stallAfter = 0;      // every transfer stops for good after this many bytes; 0: never
        // Stored files read in rounds of this many bytes, the first four followed by
        // pauses of 0.6, 0.9, 1.2 and 1.5 s; 0: no rounds.
        int jumps = 0;
        int receiveBuffer = 0;  // the data connections' receive buffer in bytes; 0: the system's own
    };
    LoopbackFtp() : LoopbackFtp(Options{}) {}
    explicit LoopbackFtp(const Options& options);
    // The folder the accounts log in to.
    QString root() const { return root_.path(); }
    QString filePath(const QString& name) const { return root_.filePath(name); }
    void put(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir root_;
};

// A server that takes connections and never answers; or a mail relay without
// log-in that falls silent part-way.
class LoopbackSilent : public LoopbackServer {
public:
    enum class From {
        Start,     // not a word
        Greeting,  // 11 bytes of its greeting, a second after the connection, and nothing more
        Message,   // nothing from the end of the message's data on
        Quit,      // all but the answer to QUIT
    };
    explicit LoopbackSilent(From from = From::Start);
};

// An SMTP server that requires a log-in and keeps every message it accepts.
class LoopbackSmtp : public LoopbackServer {
public:
    static constexpr const char* User = "relay@maker.test";
    static constexpr const char* Password = "secret-smtp";

    LoopbackSmtp();
    // Each message received, in order: mail_from, rcpt_tos, from, to, cc,
    // subject (decoded), raw_subject, content_type, body (the decoded text part),
    // attachments [{name, data (base64)}], raw.
    std::vector<QJsonObject> messages() const;

private:
    QTemporaryDir spool_;
};

}  // namespace testing_support

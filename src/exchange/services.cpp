/*
 * Reads the key = value services file into a TServices record and judges whether that record is
 * configured. LoadServices fills the text members through the kTextKeys table and reads the ports
 * and the timeout separately. Configured walks the same table, and RequireServices joins the two,
 * with a refusal when the record is not configured.
 */
#include "exchange/services.h"

#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "platform/prompts/prompts.h"
#include "support/qelinfo.h"

namespace {

// A value counts as a placeholder when it is empty or wrapped in angle brackets, like the shipped
// "<...>" values.
bool isPlaceholder(const QString& value) {
    return value.isEmpty() || (value.startsWith(QLatin1Char('<')) && value.endsWith(QLatin1Char('>')));
}

// "2525" gives 2525, while "0", "70000", "" and "abc" all give the fallback.
int portOf(const QString& text, int fallback) {
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : fallback;
}

// The text values by their keys in the file.
const std::pair<const char*, QString TServices::*> kTextKeys[] = {
    {"ftp_host", &TServices::FtpHost},
    {"ftp_read_user", &TServices::FtpReadUser},
    {"ftp_upload_user", &TServices::FtpUploadUser},
    {"ftp_password", &TServices::FtpPassword},
    {"smtp_host", &TServices::SmtpHost},
    {"smtp_user", &TServices::SmtpUser},
    {"smtp_password", &TServices::SmtpPassword},
    {"support_address", &TServices::SupportAddress},
    {"news_file", &TServices::NewsFile},
    {"version_history_file", &TServices::VersionHistoryFile},
    {"current_version_file", &TServices::CurrentVersionFile},
    {"installer_archive", &TServices::InstallerArchive},
    {"installer_name", &TServices::InstallerName},
};

}  // namespace

bool TServices::Configured() const {
    for (const auto& [key, member] : kTextKeys)
        if (isPlaceholder(this->*member)) return false;
    return true;
}

net::FtpAccount TServices::ReadAccount() const {
    return net::FtpAccount{FtpHost, FtpPort, FtpReadUser, FtpPassword, {}};
}

net::FtpAccount TServices::UploadAccount() const {
    return net::FtpAccount{FtpHost, FtpPort, FtpUploadUser, FtpPassword, {}};
}

net::Limits TServices::SmtpLimits() const {
    // Starts from the relay's usual limits and replaces only the timeout, and only when a positive
    // one was read.
    net::Limits limits = net::SmtpServer().limits;
    if (SmtpTimeoutMs > 0) limits.timeoutMs = SmtpTimeoutMs;
    return limits;
}

QString ServicesFilePath() {
    const QString chosen = qEnvironmentVariable("GLOSSAVAN_SERVICES");
    return chosen.isEmpty() ? AppInfo.ResourcesPath + QStringLiteral("services.conf") : chosen;
}

TServices LoadServices() {
    TServices services;
    QFile file(ServicesFilePath());
    // Without the file the hosts stay empty: not configured.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return services;
    std::map<QString, QString> values;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(QLatin1Char('='));
        // Comment lines, lines without '=' and lines starting with '=' (no key) are skipped; for a
        // key given twice, the last value wins.
        if (trimmed.startsWith(QLatin1Char('#')) || equals <= 0) continue;
        values[trimmed.left(equals).trimmed()] = trimmed.mid(equals + 1).trimmed();
    }
    auto value = [&](const char* key) {
        const auto found = values.find(QString::fromLatin1(key));
        // An absent key gives no value, so the member keeps its default; a key present with an
        // empty value still overrides it.
        return found == values.end() ? std::optional<QString>() : std::optional<QString>(found->second);
    };
    for (const auto& [key, member] : kTextKeys)
        if (const std::optional<QString> given = value(key)) services.*member = *given;
    services.FtpPort = portOf(value("ftp_port").value_or(QString()), 21);
    services.SmtpPort = portOf(value("smtp_port").value_or(QString()), 587);
    // A missing, non-numeric or negative timeout becomes 0, which means the usual wait.
    services.SmtpTimeoutMs = std::max(value("smtp_timeout_ms").value_or(QString()).toInt(), 0);
    return services;
}

TServices RequireServices() {
    TServices services = LoadServices();
    if (!services.Configured())
        prompts::Refuse(QStringLiteral("The Online Services Are Not Configured In This Copy Of glossavan."));
    return services;
}

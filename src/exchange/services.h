#pragma once
// The maker's servers as this copy of the program knows them: read from the
// services file (resources/services.conf, or the file named by the environment
// variable GLOSSAVAN_SERVICES). The shipped file holds placeholders ("<...>");
// while one is left the online services count as not configured.

#include <QString>

#include "platform/net/ftpsession.h"
#include "platform/net/smtpsender.h"

struct TServices {
    QString FtpHost;
    int FtpPort = 21;
    QString FtpReadUser;    // the news, the version file and the installer
    QString FtpUploadUser;  // database uploads
    QString FtpPassword;    // of both accounts
    QString SmtpHost;
    int SmtpPort = 587;
    int SmtpTimeoutMs = 0;  // the wait for the relay's greeting; 0: the usual
    QString SmtpUser;
    QString SmtpPassword;
    QString SupportAddress;
    QString NewsFile = QStringLiteral("glossavanNews.txt");
    QString VersionHistoryFile = QStringLiteral("glossavanVersionHistory.txt");
    QString CurrentVersionFile = QStringLiteral("glossavanCurrentVersion.txt");
    QString InstallerArchive = QStringLiteral("glossavanInstall.zip");
    QString InstallerName = QStringLiteral("glossavanInstall.run");

    // Every value given and none a placeholder.
    bool Configured() const;
    net::FtpAccount ReadAccount() const;
    net::FtpAccount UploadAccount() const;
    net::Limits SmtpLimits() const;
};

// The services file in use.
QString ServicesFilePath();
// Reads the services file; a missing or unreadable file gives a record that is not configured.
TServices LoadServices();

// The services, when configured; otherwise tells the user that the online
// services are not configured and abandons silently.
TServices RequireServices();

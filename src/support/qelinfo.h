#pragma once
// Facts about the machine, the user and the program, filled once at start-up.
// Folder paths end in "/".

#include <QString>

struct TSysInfo {
    QString HostName;      // the machine's host name
    QString UserName;      // the environment variable USER; empty when unset
    QString TempDir;       // a private folder of this run inside the system temporary folder
    QString UserDir;       // the user's home folder
    QString DocumentsDir;  // the XDG documents folder, created when missing
};

struct TAppInfo {
    QString AppName;        // file name of the running program without extension
    QString AppPath;        // the folder that holds the running program
    QString ResourcesPath;  // $GLOSSAVAN_RESOURCES, <prefix>/share/glossavan/ when installed, else the build tree's
    QString Version;        // "a.b.c.d"
    QString BuildDate;      // "YYYY/MM/DD"
};

extern TSysInfo SysInfo;
extern TAppInfo AppInfo;

// Fills SysInfo, then AppInfo. The program calls it first thing; calling it again gives the same values.
void InitInfoRecords();

// The program's version, four decimal numbers joined by ".".
QString GetAppVersionInfo();

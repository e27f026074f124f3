/*
 * Defines the process-wide database state declared in global.h.
 */
#include "database/global.h"

std::unique_ptr<sql::Connection> g_DBConn;
QString g_PathAndDB;
std::vector<TSortConfRec> aSortConf;
TCopyBuffer ACopyExp;
QString CopyFromGlos;

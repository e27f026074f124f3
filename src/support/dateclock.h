#pragma once
// The clock that dates what the program records by the calendar: the days of
// the start-up questions and the moment in an uploaded file's name. Tests
// replace it. (Backups have their own clock.)

#include <QDate>
#include <QDateTime>
#include <functional>

using TDateClock = std::function<QDateTime()>;

// The local date and time now, as the installed clock tells it.
QDateTime ClockNow();
// Today, without a time of day.
QDate ClockToday();
// Installs `clock` (an empty one restores the system's) and returns the one it replaces.
TDateClock SetDateClock(TDateClock clock);

/*
 * The installed clock lives in one static, empty until SetDateClock fills it.
 */
#include "support/dateclock.h"

#include <utility>

namespace {

TDateClock& installed() {
    static TDateClock clock;
    return clock;
}

}  // namespace

QDateTime ClockNow() {
    const TDateClock& clock = installed();
    // An empty function means the system's local time.
    return clock ? clock() : QDateTime::currentDateTime();
}

QDate ClockToday() {
    return ClockNow().date();
}

TDateClock SetDateClock(TDateClock clock) {
    return std::exchange(installed(), std::move(clock));
}

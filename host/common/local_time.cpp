#include "common/local_time.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "device/timer.h"

namespace korval::host {

namespace {
const Ext DAY = 86400;
} // namespace

LocalTime localNow() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const auto whole = floor<seconds>(t);
    const time_t secs = system_clock::to_time_t(whole);
    tm local{};
    // system_clock counts nanoseconds in 64 bits, so whatever it reads lies within
    // the years 1678 to 2262, which tm holds. Should the C library still fail to
    // convert it, no date made up here would be right: the failure is reported.
#ifdef _WIN32
    // Windows' localtime_s gives an error number back; cppcheck knows only the C11
    // function of that name, which gives a pointer.
    // cppcheck-suppress AssignmentAddressToInteger
    if (const errno_t err = localtime_s(&local, &secs); err != 0)
        throw std::system_error(err, std::generic_category(), "localtime_s");
#else
    if (localtime_r(&secs, &local) == nullptr) throw std::system_error(errno, std::generic_category(), "localtime_r");
#endif
    LocalTime out;
    out.year = local.tm_year + 1900;
    out.month = local.tm_mon + 1;
    out.day = local.tm_mday;
    const int sec = std::min(local.tm_sec, 59);
    out.secondsOfDay = Ext((local.tm_hour * 60 + local.tm_min) * 60 + sec) +
                       Ext(duration_cast<nanoseconds>(t - whole).count()) / 1'000'000'000;
    return out;
}

Ext secondsBetween(const LocalTime& from, const LocalTime& to) {
    const long long days = daysFromCivil(to.year, to.month, to.day) - daysFromCivil(from.year, from.month, from.day);
    return Ext(days) * DAY + (to.secondsOfDay - from.secondsOfDay);
}

LocalTime later(const LocalTime& from, Ext seconds) {
    const Ext total = from.secondsOfDay + seconds;
    long long days = (total / DAY).floor().toInt64();
    Ext sod = total - Ext(days) * DAY;
    // Rounding can leave a hair outside the day; the day still has to hold it.
    if (sod >= DAY) {
        sod -= DAY;
        ++days;
    }
    if (sod < 0) sod = 0;
    LocalTime t;
    civilFromDays(daysFromCivil(from.year, from.month, from.day) + days, t.year, t.month, t.day);
    t.secondsOfDay = sod;
    return t;
}

int sleepMilliseconds(Ext seconds, int most) {
    const Ext ms = -(-(seconds * 1000)).floor();
    if (!(ms < most)) return most;
    return std::max(static_cast<int>(ms), 1);
}

LocalTime toHundredths(LocalTime t) {
    const Ext whole = t.secondsOfDay.floor();
    const Ext hundredths = ((t.secondsOfDay - whole) * 100).floor();
    t.secondsOfDay = whole + hundredths / 100;
    return t;
}

} // namespace korval::host

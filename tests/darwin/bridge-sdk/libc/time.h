// Declaration-only (see ../README.md): the time types libc++'s <chrono> and <thread> name.
#pragma once
#include <stddef.h>
typedef long time_t;
typedef unsigned long clock_t;
struct timespec {
  time_t tv_sec;
  long tv_nsec;
};
struct tm {
  int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
  long tm_gmtoff;
  char* tm_zone;
};
extern "C" {
clock_t clock(void);
time_t time(time_t*);
int nanosleep(const struct timespec*, struct timespec*);
}

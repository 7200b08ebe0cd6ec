// Declaration-only (see ../README.md): sched_yield(2).
#pragma once
extern "C" int sched_yield(void);

// Declaration-only (see ../README.md): errno as Darwin's C library spells it (errno(2)); the
// error numbers libc++'s <system_error> names come from the compiler's defaults there.
#pragma once
extern "C" int* __error(void);
#define errno (*__error())

// Declaration-only (see ../README.md): the stdio names libc++'s <cstdio> requires (the bridge
// prints nothing), with the C standard's signatures.
#pragma once
#include <stddef.h>
#include <stdarg.h>
typedef struct __vx_FILE FILE;
typedef long long fpos_t;
#define EOF (-1)
#define BUFSIZ 1024
extern "C" {
int remove(const char*);
int rename(const char*, const char*);
int snprintf(char*, size_t, const char*, ...);
int vsnprintf(char*, size_t, const char*, va_list);
}

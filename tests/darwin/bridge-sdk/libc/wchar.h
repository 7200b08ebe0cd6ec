// Declaration-only (see ../README.md): the wide-character types and the calls libc++'s <cwchar>
// uses in the headers the bridge includes, with the C standard's signatures.
#pragma once
#include <stddef.h>
typedef int wint_t;
#define WEOF ((wint_t)-1)
typedef union {
  char bytes[128];
  long long align;
} mbstate_t;  // an opaque state: only its type is named
extern "C" {
size_t wcslen(const wchar_t*);
wchar_t* wcschr(const wchar_t*, wchar_t);
wchar_t* wcsrchr(const wchar_t*, wchar_t);
wchar_t* wcspbrk(const wchar_t*, const wchar_t*);
wchar_t* wcsstr(const wchar_t*, const wchar_t*);
int wmemcmp(const wchar_t*, const wchar_t*, size_t);
wchar_t* wmemchr(const wchar_t*, wchar_t, size_t);
wchar_t* wmemcpy(wchar_t*, const wchar_t*, size_t);
wchar_t* wmemmove(wchar_t*, const wchar_t*, size_t);
wchar_t* wmemset(wchar_t*, wchar_t, size_t);
}

// Declaration-only, for the Darwin symbol check (see ../README.md): malloc_size(3).
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C" {
#endif
size_t malloc_size(const void* ptr);
#ifdef __cplusplus
}
#endif

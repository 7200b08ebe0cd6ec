// Declaration-only (see ../README.md): the dynamic loader's symbol lookup as dlsym(3) documents it.
#pragma once
#define RTLD_DEFAULT ((void*)-2)
extern "C" void* dlsym(void* handle, const char* symbol);

// Declaration-only (see ../README.md): the character classes libc++'s <cctype> names, with the C
// standard's signatures.
#pragma once
extern "C" {
int isalnum(int); int isalpha(int); int isblank(int); int iscntrl(int); int isdigit(int); int isgraph(int);
int islower(int); int isprint(int); int ispunct(int); int isspace(int); int isupper(int); int isxdigit(int);
int tolower(int); int toupper(int);
}

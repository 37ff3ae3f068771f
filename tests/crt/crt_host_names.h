// Forced into the firmware C library's stream sources when a host test
// program builds them: the names they define that the host's C library also
// defines get names of their own, so that both libraries live in one program
// and the test compares them. (The library's stdio.h names stdin, stdout and
// stderr as themselves; it is read first, and those names are then renamed.)
#pragma once

#include <stdio.h>

#undef stdin
#undef stdout
#undef stderr
#define stdin CrtHost_stdin
#define stdout CrtHost_stdout
#define stderr CrtHost_stderr
#define errno CrtHost_errno
#define fopen CrtHost_fopen
#define fclose CrtHost_fclose
#define fflush CrtHost_fflush
#define fwrite CrtHost_fwrite
#define fread CrtHost_fread
#define fputc CrtHost_fputc
#define putc CrtHost_putc
#define putchar CrtHost_putchar
#define fputs CrtHost_fputs
#define puts CrtHost_puts
#define fgetc CrtHost_fgetc
#define getc CrtHost_getc
#define getchar CrtHost_getchar
#define ungetc CrtHost_ungetc
#define fgets CrtHost_fgets
#define feof CrtHost_feof
#define ferror CrtHost_ferror
#define clearerr CrtHost_clearerr
#define ftell CrtHost_ftell
#define fseek CrtHost_fseek
#define rewind CrtHost_rewind
#define remove CrtHost_remove
#define rename CrtHost_rename

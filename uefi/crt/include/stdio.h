// Standard input and output of the firmware image's C library: the console
// (stdout and stderr on the system table's text outputs, which the UEFI Shell
// redirects) and files in the Shell's current directory through the Shell
// protocol. Text streams write "\n" as CR LF and read CR LF as "\n".
#pragma once

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CRT_FILE FILE;
typedef long long fpos_t;

#define EOF (-1)
#define BUFSIZ 512
#define FILENAME_MAX 260
#define FOPEN_MAX 32
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2

extern FILE *stdin;
extern FILE *stdout;
extern FILE *stderr;
#define stdin stdin
#define stdout stdout
#define stderr stderr

#define CRT_PRINTF_LIKE(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))

int printf(const char *format, ...) CRT_PRINTF_LIKE(1, 2);
int fprintf(FILE *stream, const char *format, ...) CRT_PRINTF_LIKE(2, 3);
int sprintf(char *buffer, const char *format, ...) CRT_PRINTF_LIKE(2, 3);
int snprintf(char *buffer, size_t size, const char *format, ...) CRT_PRINTF_LIKE(3, 4);
int vprintf(const char *format, va_list arguments) CRT_PRINTF_LIKE(1, 0);
int vfprintf(FILE *stream, const char *format, va_list arguments) CRT_PRINTF_LIKE(2, 0);
int vsprintf(char *buffer, const char *format, va_list arguments) CRT_PRINTF_LIKE(2, 0);
int vsnprintf(char *buffer, size_t size, const char *format, va_list arguments) CRT_PRINTF_LIKE(3, 0);

int putchar(int character);
int puts(const char *text);
int fputc(int character, FILE *stream);
int putc(int character, FILE *stream);
int fputs(const char *text, FILE *stream);
int getchar(void);
int fgetc(FILE *stream);
int getc(FILE *stream);
int ungetc(int character, FILE *stream);
char *fgets(char *buffer, int size, FILE *stream);

FILE *fopen(const char *name, const char *mode);
int fclose(FILE *stream);
size_t fread(void *buffer, size_t size, size_t count, FILE *stream);
size_t fwrite(const void *buffer, size_t size, size_t count, FILE *stream);
int fflush(FILE *stream);
int feof(FILE *stream);
int ferror(FILE *stream);
void clearerr(FILE *stream);
int fseek(FILE *stream, long offset, int origin);
long ftell(FILE *stream);
void rewind(FILE *stream);
int remove(const char *name);
int rename(const char *oldName, const char *newName);

#ifdef __cplusplus
}
#endif

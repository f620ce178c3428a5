/*
 * Bounds-checked memory, string and formatting functions. Every destination comes with its size; a call
 * that would write past it is refused with a result code, and a refused call leaves the destination either
 * untouched (SEC_EINVAL, SEC_ERANGE) or cleared (the *_CLEARED codes), never half-written.
 *
 * Plain C names; this header compiles as C and as C++.
 */
#ifndef ROTATE_CROP_BOUNDS_CHECKED_H
#define ROTATE_CROP_BOUNDS_CHECKED_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

#include "rotate_crop/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int errno_t;

/* Result codes. The cleared codes are the base code plus 128. */
#define SEC_OK 0
#define SEC_EINVAL 22
#define SEC_ERANGE 34
#define SEC_EINVAL_CLEARED 150
#define SEC_ERANGE_CLEARED 162
#define SEC_EOVERLAP_CLEARED 182

/* Size limits: byte sizes of memory functions, narrow strings (characters), wide strings (wide characters). */
#define SEC_MEM_MAX_LEN 0x7FFFFFFFUL
#define SEC_STRING_MAX_LEN 0x7FFFFFFFUL
#define SEC_WCHAR_STRING_MAX_LEN 0x1FFFFFFFUL

/* Formatted output: the largest count of snprintf_s, field width and precision, integer digits. */
#define SEC_SNPRINTF_MAX_COUNT 0x7FFFFFFEUL
#define SEC_FORMAT_FIELD_MAX 214748360
#define SEC_INT_PRECISION_MAX 512

/* Results of the output engines besides a character count. */
#define SEC_PRINTF_ERROR (-1)
#define SEC_PRINTF_TRUNCATED (-2)

/* The numeric version stored by GetVxSecureCVersion. */
#define SEC_VERSION_NUMBER 0x050B

/* ---- memory ---- */
ROTATE_CROP_EXPORT errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
ROTATE_CROP_EXPORT errno_t memcpy_sOptAsm(void* dest, size_t destMax, const void* src, size_t count);
ROTATE_CROP_EXPORT errno_t memcpy_sOptTc(void* dest, size_t destMax, const void* src, size_t count);
ROTATE_CROP_EXPORT errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count);
ROTATE_CROP_EXPORT errno_t wmemcpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);
ROTATE_CROP_EXPORT errno_t wmemmove_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);
ROTATE_CROP_EXPORT errno_t memset_s(void* dest, size_t destMax, int c, size_t count);
ROTATE_CROP_EXPORT errno_t memset_sOptAsm(void* dest, size_t destMax, int c, size_t count);
ROTATE_CROP_EXPORT errno_t memset_sOptTc(void* dest, size_t destMax, int c, size_t count);

/* ---- strings ---- */
ROTATE_CROP_EXPORT errno_t strcpy_s(char* dest, size_t destMax, const char* src);
ROTATE_CROP_EXPORT errno_t wcscpy_s(wchar_t* dest, size_t destMax, const wchar_t* src);
ROTATE_CROP_EXPORT errno_t strncpy_s(char* dest, size_t destMax, const char* src, size_t count);
ROTATE_CROP_EXPORT errno_t wcsncpy_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);
ROTATE_CROP_EXPORT errno_t strcat_s(char* dest, size_t destMax, const char* src);
ROTATE_CROP_EXPORT errno_t wcscat_s(wchar_t* dest, size_t destMax, const wchar_t* src);
ROTATE_CROP_EXPORT errno_t strncat_s(char* dest, size_t destMax, const char* src, size_t count);
ROTATE_CROP_EXPORT errno_t wcsncat_s(wchar_t* dest, size_t destMax, const wchar_t* src, size_t count);
ROTATE_CROP_EXPORT char* strtok_s(char* strToken, const char* strDelimit, char** context);
ROTATE_CROP_EXPORT wchar_t* wcstok_s(wchar_t* strToken, const wchar_t* strDelimit, wchar_t** context);
ROTATE_CROP_EXPORT char* gets_s(char* buffer, size_t destMax);
/* The refused-call paths of strcpy_s and strncpy_s: same checks, same results. */
ROTATE_CROP_EXPORT errno_t strcpy_error(char* dest, size_t destMax, const char* src);
ROTATE_CROP_EXPORT errno_t strncpy_error(char* dest, size_t destMax, const char* src, size_t count);
ROTATE_CROP_EXPORT const char* GetVxSecureCVersion(unsigned short* verNumber);

/* ---- formatted output: characters written, or -1 ---- */
ROTATE_CROP_EXPORT int sprintf_s(char* strDest, size_t destMax, const char* format, ...);
ROTATE_CROP_EXPORT int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList);
ROTATE_CROP_EXPORT int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...);
ROTATE_CROP_EXPORT int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList);
ROTATE_CROP_EXPORT int snprintf_truncated_s(char* strDest, size_t destMax, const char* format, ...);
ROTATE_CROP_EXPORT int vsnprintf_truncated_s(char* strDest, size_t destMax, const char* format, va_list argList);
ROTATE_CROP_EXPORT int swprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, ...);
ROTATE_CROP_EXPORT int vswprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, va_list argList);
/* The output engines: count is the buffer size including the terminator; the result is the length written,
 * SEC_PRINTF_ERROR or SEC_PRINTF_TRUNCATED. */
ROTATE_CROP_EXPORT int SecVsnprintfImpl(char* string, size_t count, const char* format, va_list argList);
ROTATE_CROP_EXPORT int SecVswprintfImpl(wchar_t* string, size_t count, const wchar_t* format, va_list argList);

/* ---- formatted input: fields assigned, or -1 ---- */
/* The source an input engine reads from; its layout is private to the library. */
typedef struct SecScanStream SecScanStream;

ROTATE_CROP_EXPORT int sscanf_s(const char* buffer, const char* format, ...);
ROTATE_CROP_EXPORT int vsscanf_s(const char* buffer, const char* format, va_list argList);
ROTATE_CROP_EXPORT int fscanf_s(FILE* stream, const char* format, ...);
ROTATE_CROP_EXPORT int vfscanf_s(FILE* stream, const char* format, va_list argList);
ROTATE_CROP_EXPORT int scanf_s(const char* format, ...);
ROTATE_CROP_EXPORT int vscanf_s(const char* format, va_list argList);
ROTATE_CROP_EXPORT int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...);
ROTATE_CROP_EXPORT int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list argList);
ROTATE_CROP_EXPORT int fwscanf_s(FILE* stream, const wchar_t* format, ...);
ROTATE_CROP_EXPORT int vfwscanf_s(FILE* stream, const wchar_t* format, va_list argList);
ROTATE_CROP_EXPORT int wscanf_s(const wchar_t* format, ...);
ROTATE_CROP_EXPORT int vwscanf_s(const wchar_t* format, va_list argList);
ROTATE_CROP_EXPORT int SecInputS(SecScanStream* stream, const char* format, va_list argList);
ROTATE_CROP_EXPORT int SecInputSW(SecScanStream* stream, const wchar_t* format, va_list argList);
ROTATE_CROP_EXPORT void SecClearDestBuf(const char* buffer, const char* format, va_list argList);
ROTATE_CROP_EXPORT void SecClearDestBufW(const wchar_t* buffer, const wchar_t* format, va_list argList);

#ifdef __cplusplus
}
#endif

#endif

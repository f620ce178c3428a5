// Host stand-in for the device's system log.
//
// Quiet unless asked: ROTATE_CROP_HILOG=stderr sends lines to standard error, any other non-empty value
// is a file that lines are appended to. Each line reads
//   "<level letter> <domain in hex>/<tag>: <message>"
// and the destination is looked up on every call, so a test can point it at a fresh file at any time.
#define _GNU_SOURCE
#include "hilog/log.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static pthread_mutex_t g_hilogMutex = PTHREAD_MUTEX_INITIALIZER;

static char LevelLetter(LogLevel level)
{
    switch (level) {
        case LOG_DEBUG: return 'D';
        case LOG_INFO: return 'I';
        case LOG_WARN: return 'W';
        case LOG_ERROR: return 'E';
        case LOG_FATAL: return 'F';
    }
    return '?';
}

// Copies fmt into out with the privacy markers "{public}"/"{private}" that follow a '%' removed.
static void StripPrivacyMarkers(const char* fmt, char* out, size_t outSize)
{
    size_t n = 0;
    while (*fmt != '\0' && n + 1 < outSize) {
        if (fmt[0] == '%' && fmt[1] == '{') {
            const char* close = strchr(fmt, '}');
            if (close != NULL) {
                out[n++] = '%';
                fmt = close + 1;
                continue;
            }
        }
        out[n++] = *fmt++;
    }
    out[n] = '\0';
}

__attribute__((visibility("default"))) int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain,
                                                        const char* tag, const char* fmt, ...)
{
    (void)type;
    const char* where = getenv("ROTATE_CROP_HILOG");
    if (where == NULL || where[0] == '\0' || fmt == NULL) {
        return -1;
    }
    char plainFormat[1024];
    StripPrivacyMarkers(fmt, plainFormat, sizeof(plainFormat));

    va_list args;
    va_start(args, fmt);
    char* message = NULL;
    int length = vasprintf(&message, plainFormat, args);
    va_end(args);
    if (length < 0) {
        return -1;
    }
    // One line per call: a trailing newline of the message is the line's own.
    if (length > 0 && message[length - 1] == '\n') {
        message[--length] = '\0';
    }

    pthread_mutex_lock(&g_hilogMutex);
    int toStderr = strcmp(where, "stderr") == 0;
    FILE* out = toStderr ? stderr : fopen(where, "a");
    int written = -1;
    if (out != NULL) {
        written = fprintf(out, "%c %04X/%s: %s\n", LevelLetter(level), domain, tag != NULL ? tag : "", message);
        if (!toStderr) {
            fclose(out);
        }
    }
    pthread_mutex_unlock(&g_hilogMutex);
    free(message);
    return written;
}

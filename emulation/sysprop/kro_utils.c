/* The vendor utility library's property getter, emulated over a plain text file.
 *
 * The file named by $ROTATE_CROP_SYSPROP holds one property per line, "name=value"; blank lines and lines
 * starting with '#' are ignored, blanks around the name are dropped, the value is the rest of the line.
 * When a name appears twice the later line wins. The file is read on every call, so a property can be
 * changed while a program runs; it stays open between calls (the device's store is read from memory, and
 * opening the file would be most of a call's cost), and is opened afresh when the name changes or the file is
 * removed or replaced under it. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kept_file.h"

#define KRO_EXPORT __attribute__((visibility("default")))

/* The platform's limit for a property value, terminator included. The getter is told no buffer size,
 * so it never writes more than this and cuts longer values there. */
#define PROP_VALUE_MAX 92

static size_t CopyValue(char* value, const char* text, size_t length)
{
    if (length > PROP_VALUE_MAX - 1) {
        length = PROP_VALUE_MAX - 1;
    }
    memcpy(value, text, length);
    value[length] = '\0';
    return length;
}

static const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return p;
}

/* When line is "name=value", the value and its length (without the line end). */
static const char* MatchLine(const char* line, const char* name, size_t* length)
{
    const char* p = SkipBlanks(line);
    size_t nameLength = strlen(name);
    if (*p == '#' || strncmp(p, name, nameLength) != 0) {
        return NULL;
    }
    p = SkipBlanks(p + nameLength);
    if (*p != '=') {
        return NULL;
    }
    ++p;
    *length = strcspn(p, "\r\n");
    return p;
}

/* The property file, guarded by g_fileMutex. */
static pthread_mutex_t g_fileMutex = PTHREAD_MUTEX_INITIALIZER;
static KeptFile g_file = KEPT_FILE_NONE;

/* The whole file from its start, NUL-terminated, in a buffer the caller frees; NULL when it cannot be read. */
static char* ReadWhole(int fd)
{
    size_t capacity = 4096;
    size_t length = 0;
    char* text = malloc(capacity);
    while (text != NULL) {
        const ssize_t n = pread(fd, text + length, capacity - 1 - length, (off_t)length);
        if (n < 0) {
            break;
        }
        length += (size_t)n;
        if (length < capacity - 1) {
            text[length] = '\0';
            return text;
        }
        char* larger = realloc(text, capacity * 2);
        if (larger == NULL) {
            break;
        }
        text = larger;
        capacity *= 2;
    }
    free(text);
    return NULL;
}

/* Finds name in the file; copies its value and returns 1, or returns 0. A name that holds a line break is
 * on no line. */
static int LookUp(const char* path, const char* name, char* value, size_t* written)
{
    if (strpbrk(name, "\r\n") != NULL) {
        return 0;
    }
    pthread_mutex_lock(&g_fileMutex);
    const int fd = KeptFileFor(&g_file, path, O_RDONLY);
    char* text = fd >= 0 ? ReadWhole(fd) : NULL;
    pthread_mutex_unlock(&g_fileMutex);
    int found = 0;
    for (const char* line = text; line != NULL && *line != '\0';) {
        size_t length = 0;
        const char* match = MatchLine(line, name, &length);
        if (match != NULL) {
            *written = CopyValue(value, match, length);
            found = 1;
        }
        const char* end = strchr(line, '\n');
        line = end != NULL ? end + 1 : NULL;
    }
    free(text);
    return found;
}

/* Writes the value of name (or else the default) into value; returns the length written, or -1 for a
 * missing argument. A property that is not set with an empty default yields 0. */
KRO_EXPORT int GetProperty(const char* name, char* value, const char* defaultValue)
{
    if (name == NULL || value == NULL) {
        return -1;
    }
    const char* path = getenv("ROTATE_CROP_SYSPROP");
    size_t written = 0;
    if (name[0] != '\0' && path != NULL && path[0] != '\0' && LookUp(path, name, value, &written)) {
        return (int)written;
    }
    const char* fallback = defaultValue == NULL ? "" : defaultValue;
    return (int)CopyValue(value, fallback, strlen(fallback));
}

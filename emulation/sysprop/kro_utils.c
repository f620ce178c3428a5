/* The vendor utility library's property getter, emulated over a plain text file.
 *
 * The file named by $ROTATE_CROP_SYSPROP holds one property per line, "name=value"; blank lines and lines
 * starting with '#' are ignored, blanks around the name are dropped, the value is the rest of the line.
 * When a name appears twice the later line wins. The file is read on every call, so a property can be
 * changed while a program runs. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

/* Finds name in the file; copies its value and returns 1, or returns 0. */
static int LookUp(const char* path, const char* name, char* value, size_t* written)
{
    FILE* file = fopen(path, "r");
    if (file == NULL) {
        return 0;
    }
    int found = 0;
    char* line = NULL;
    size_t capacity = 0;
    while (getline(&line, &capacity, file) >= 0) {
        size_t length = 0;
        const char* text = MatchLine(line, name, &length);
        if (text != NULL) {
            *written = CopyValue(value, text, length);
            found = 1;
        }
    }
    free(line);
    fclose(file);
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

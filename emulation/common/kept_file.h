/* A file that an emulated platform library keeps open between calls, while the name it is asked for still
 * names it. Each library has its own and guards it with its own lock. */
#ifndef EMULATION_COMMON_KEPT_FILE_H
#define EMULATION_COMMON_KEPT_FILE_H

#include <sys/types.h>

typedef struct {
    char* path; /* the name it was opened under */
    int fd;
    dev_t dev; /* what it is, so that a descriptor closed by someone else and reused is not taken for it */
    ino_t ino;
} KeptFile;

#define KEPT_FILE_NONE {NULL, -1, 0, 0}

/* The descriptor of path, opened with flags (and mode 0644 when it creates the file), or -1: the kept one
 * while it is still that file, still linked into the file system, and path is the name it was opened under;
 * otherwise path opened afresh. A descriptor that is no longer the file is left alone: it is someone
 * else's now. */
int KeptFileFor(KeptFile* kept, const char* path, int flags);

#endif

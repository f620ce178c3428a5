/* Hands back a kept descriptor when its device, inode, opening name and link count all pass the
   check. Otherwise it closes the descriptor if it is still its own, and opens the path again. */
#define _POSIX_C_SOURCE 200809L
#include "kept_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int KeptFileFor(KeptFile* kept, const char* path, int flags)
{
    struct stat st;
    const int ours = kept->fd >= 0 && fstat(kept->fd, &st) == 0 && st.st_dev == kept->dev && st.st_ino == kept->ino;
    if (ours && strcmp(kept->path, path) == 0 && st.st_nlink > 0) {
        return kept->fd;
    }
    if (ours) {
        close(kept->fd);
    }
    free(kept->path);
    kept->path = NULL;
    kept->fd = -1;
    const int fd = open(path, flags | O_CLOEXEC, 0644);
    /* fstat refills st here, so the identity stored below belongs to the new descriptor. */
    char* copy = fd >= 0 && fstat(fd, &st) == 0 ? strdup(path) : NULL;
    if (copy == NULL) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    kept->path = copy;
    kept->fd = fd;
    kept->dev = st.st_dev;
    kept->ino = st.st_ino;
    return fd;
}

/* Preloaded into a Korvo by the start race test: the first open of a file named Korvo.lock
 * that succeeds holds the process right there, as a start descheduled at that point is held,
 * until the test lets it go. The test names a folder in KORVO_HOLD_LOCK_OPEN: "opened" appears
 * there once the process is held, and the process goes on once "go" is there. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Defines open, open64, openat and openat64 itself, so that calls to these names in the program it
   is loaded into land here first. Each wrapper forwards to the next definition in link order, then
   shows the path and the new descriptor to hold(), which may block before the caller gets that
   descriptor. At that point the file exists and is open, but the caller cannot yet have locked it
   through this descriptor. The flag below is shared by all four wrappers. */
static int held;

static void hold(const char* path, int fd) {
    const char* folder = getenv("KORVO_HOLD_LOCK_OPEN");
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    if (fd < 0 || held || !folder || strcmp(base, "Korvo.lock") != 0)
        return;
    /* Set before the wait, so that a later open of the lock file in this process passes straight
       through. */
    held = 1;
    char opened[4096];
    char go[4096];
    snprintf(opened, sizeof opened, "%s/opened", folder);
    snprintf(go, sizeof go, "%s/go", folder);
    typedef int (*OpenFn)(const char*, int, ...);
    /* Looked up past this library, so that creating the marker does not run through the wrapper
       below and hold() again. */
    const OpenFn real = (OpenFn)dlsym(RTLD_NEXT, "open");
    const int marker = real(opened, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (marker >= 0)
        close(marker);
    /* Looks for the file every 2 ms (2,000,000 ns). There is no time limit: without "go" the
       process stays here until it is killed. */
    const struct timespec pause = {0, 2 * 1000 * 1000};
    while (access(go, F_OK) != 0)
        nanosleep(&pause, NULL);
}

/* Expands to statements that declare mode in the wrapper's body, where flags is the last named
   parameter, as va_start requires. For a plain O_RDONLY open mode stays 0. */
#define MODE_ARG(flags)                                                                            \
    mode_t mode = 0;                                                                               \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                         \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        mode = (mode_t)va_arg(args, int);                                                          \
        va_end(args);                                                                              \
    }

#define FORWARD_OPEN(name)                                                                         \
    int name(const char* path, int flags, ...) {                                                   \
        MODE_ARG(flags)                                                                            \
        typedef int (*Fn)(const char*, int, ...);                                                  \
        static Fn real;                                                                            \
        if (!real)                                                                                 \
            real = (Fn)dlsym(RTLD_NEXT, #name);                                                    \
        const int fd = real(path, flags, mode);                                                    \
        hold(path, fd);                                                                            \
        return fd;                                                                                 \
    }

/* The directory descriptor goes to the real call alone. hold() compares just the last part of the
   path, so "Korvo.lock" relative to dir matches as well as a full path. */
#define FORWARD_OPENAT(name)                                                                       \
    int name(int dir, const char* path, int flags, ...) {                                          \
        MODE_ARG(flags)                                                                            \
        typedef int (*Fn)(int, const char*, int, ...);                                             \
        static Fn real;                                                                            \
        if (!real)                                                                                 \
            real = (Fn)dlsym(RTLD_NEXT, #name);                                                    \
        const int fd = real(dir, path, flags, mode);                                               \
        hold(path, fd);                                                                            \
        return fd;                                                                                 \
    }

/* The 64 names are needed too: a program built for 64-bit file offsets may call those instead. */
FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)

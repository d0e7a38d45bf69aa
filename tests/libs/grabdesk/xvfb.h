/* Starts a private Xvfb for a test or benchmark on a display number of its own, reserved with
   the X lock file so that tests in other network namespaces never get the same one. */
#ifndef LUMAVANE_TEST_XVFB_H
#define LUMAVANE_TEST_XVFB_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

struct xvfb
{
    pid_t pid;
    int number;       /* the display number */
    int reserved;     /* its lock file is ours (0 in a zeroed struct) */
    char display[32]; /* ":N" */
};

/* Starts Xvfb with one screen of the given size and depth 24 plus the extra arguments (NULL
   ended, may be NULL). Returns 0, or -1 when Xvfb is missing or did not come up. */
int xvfb_start(struct xvfb *x, int width, int height, const char *const *extra);

/* Ends the server and waits for it. */
void xvfb_stop(struct xvfb *x);

#ifdef __cplusplus
}
#endif

#endif

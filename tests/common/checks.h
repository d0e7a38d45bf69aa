/* Shared by the C library tests: a CHECK that counts failures and goes on, the
   choice of a test group by name, skipping, and reading a whole file. Each test
   program returns failures != 0. */
#ifndef LUMAVANE_TESTS_CHECKS_H
#define LUMAVANE_TESTS_CHECKS_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            failures++;                                                                            \
        }                                                                                          \
    } while (0)

/* The group named by the first argument, or "all" without one. names is the
   program's list of groups, ending in NULL. An unknown name ends the program
   with status 2, so a misspelt group in CTest fails instead of running nothing. */
static inline const char *test_group(int argc, char **argv, const char *const *names)
{
    if (argc < 2) {
        return "all";
    }
    for (const char *const *n = names; *n != NULL; n++) {
        if (strcmp(argv[1], *n) == 0) {
            return argv[1];
        }
    }
    if (strcmp(argv[1], "all") == 0) {
        return "all";
    }
    fprintf(stderr, "unknown test group \"%s\"; groups:", argv[1]);
    for (const char *const *n = names; *n != NULL; n++) {
        fprintf(stderr, " %s", *n);
    }
    fprintf(stderr, " all\n");
    exit(2);
}

/* The exit status of a test that cannot run here (no Xvfb, no ffprobe): 77,
   which CTest reports as skipped, after saying why; under LUMAVANE_NO_SKIP (set
   by CI) 1, since there a test that could not run must not pass. */
static inline int skip_status(const char *reason)
{
    if (getenv("LUMAVANE_NO_SKIP") != NULL) {
        fprintf(stderr, "cannot run (%s); skips fail under LUMAVANE_NO_SKIP\n", reason);
        return 1;
    }
    fprintf(stderr, "%s; skipped\n", reason);
    return 77;
}

/* The whole file with a NUL byte after it, or NULL when it cannot be opened.
   size (may be NULL) receives the byte count. The caller frees the buffer. */
static inline char *read_file(const char *path, size_t *size)
{
    if (size != NULL) {
        *size = 0;
    }
    FILE *f = fopen(path, "rb");
    if (f == NULL) {
        return NULL;
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *buf = malloc((size_t)(n > 0 ? n : 0) + 1);
    size_t got = n > 0 ? fread(buf, 1, (size_t)n, f) : 0;
    buf[got] = '\0';
    fclose(f);
    if (size != NULL) {
        *size = got;
    }
    return buf;
}

/* The file as text; an empty string when it cannot be opened (a log not yet written). */
static inline char *read_text(const char *path)
{
    char *text = read_file(path, NULL);
    return text != NULL ? text : calloc(1, 1);
}

#endif

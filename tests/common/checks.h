/* Shared by the C library tests: a CHECK that counts failures and goes on,
   and reading a whole file. Each test program returns failures != 0. */
#ifndef LUMAVANE_TESTS_CHECKS_H
#define LUMAVANE_TESTS_CHECKS_H

#include <stdio.h>
#include <stdlib.h>

static int failures;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            failures++;                                                                            \
        }                                                                                          \
    } while (0)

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

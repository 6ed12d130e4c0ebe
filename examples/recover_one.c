/* Recovers one picture with the installed engine and prints its report.
 *   recover_one INPUT OUTPUT-DIRECTORY [MASK]     (MASK default "*.bmp")
 * Paths are taken as ASCII/Latin-1 for brevity; a real host converts its
 * own text to UTF-16. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zol/zol.h>

static zol_char *to_utf16(const char *text) {
    size_t n = strlen(text);
    zol_char *wide = calloc(n + 1, sizeof *wide);
    if (!wide) exit(2);
    for (size_t i = 0; i < n; ++i) wide[i] = (unsigned char)text[i];
    return wide;
}

static void print_utf16(const zol_char *text) {
    for (; text && *text; ++text) putchar(*text < 128 ? (int)*text : '?');
}

static int ZOL_CALL on_status(const zol_char *text) {
    fputs("status: ", stdout);
    print_utf16(text);
    putchar('\n');
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: recover_one INPUT OUTPUT-DIRECTORY [MASK]\n");
        return 2;
    }
    zol_char *input = to_utf16(argv[1]);
    zol_char *output = to_utf16(argv[2]);
    zol_char *mask = to_utf16(argc > 3 ? argv[3] : "*.bmp");
    zol_char *host = to_utf16("recover_one");
    zol_char *no_log = to_utf16("");

    DllInitialize(host, on_status, NULL);
    SetLogPath(no_log);
    SetOutputFormat(mask);
    const int result = FileRecover(input, output);
    printf("result: %d\n", result);

    zol_char **names, **values, **codes, **descriptions;
    RecoveryReport(&names, &values, &codes, &descriptions);
    for (int i = 0; names && names[i]; ++i) {
        print_utf16(names[i]);
        fputs(": ", stdout);
        print_utf16(values[i]);
        putchar('\n');
    }
    free(input);
    free(output);
    free(mask);
    free(host);
    free(no_log);
    return result == 0 ? 0 : 1;
}

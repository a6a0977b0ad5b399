#define _GNU_SOURCE
#include "harness.h"

#include <ftw.h>
#include <linux/usb/video.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ferry/ferry.h"
#include "ferry/seams.h"

int harness_failed;

static char root[256];
static char* recorded[256];
static size_t recorded_count;
static int sysret_status;
static int sysret_missing;

const char* sandbox(void) {
    return root;
}

static void make_dirs(const char* rel) {
    char path[512];
    snprintf(path, sizeof path, "%s%s", root, rel);
    for (char* p = path + strlen(root) + 1; *p; ++p) {
        if (*p == '/') {
            *p = '\0';
            mkdir(path, 0700);
            *p = '/';
        }
    }
    mkdir(path, 0700);
}

int sandbox_write(const char* rel, const void* data, size_t len) {
    char path[512];
    snprintf(path, sizeof path, "%s%s", root, rel);
    FILE* f = fopen(path, "wb");
    if (f == NULL) return -1;
    const size_t n = fwrite(data, 1, len, f);
    fclose(f);
    return n == len ? 0 : -1;
}

long sandbox_read(const char* rel, void* buf, size_t cap) {
    char path[512];
    snprintf(path, sizeof path, "%s%s", root, rel);
    FILE* f = fopen(path, "rb");
    if (f == NULL) return -1;
    const size_t n = fread(buf, 1, cap, f);
    fclose(f);
    return (long)n;
}

size_t commands_run(void) {
    return recorded_count;
}

const char* command_at(size_t i) {
    return i < recorded_count ? recorded[i] : NULL;
}

void set_sysret_status(int status) {
    sysret_status = status;
}

void set_sysret_missing(int missing) {
    sysret_missing = missing;
}

/* Plays the shell's part of the commands that report their status through /log/sysret; records all. */
static int recorder(void* context, const char* command) {
    (void)context;
    if (recorded_count < sizeof recorded / sizeof recorded[0]) recorded[recorded_count++] = strdup(command);
    const char* suffix = "; echo $? > /log/sysret";
    const size_t n = strlen(command), m = strlen(suffix);
    if (n >= m && strcmp(command + n - m, suffix) == 0) {
        char path[512];
        snprintf(path, sizeof path, "%s/log/sysret", root);
        remove(path);
        if (!sysret_missing) {
            char text[16];
            snprintf(text, sizeof text, "%d\n", sysret_status);
            sandbox_write("/log/sysret", text, strlen(text));
        }
    }
    return 0;
}

static void no_sleep(unsigned ms) {
    (void)ms;
}

int xu_set(uint8_t selector, const uint8_t* record) {
    struct uvc_request_data data;
    memset(&data, 0, sizeof data);
    data.length = 60;
    memcpy(data.data, record, 60);
    return UG_UVC_MIN_EventExtensionUnitData(selector, &data);
}

int xu_get(uint8_t selector, uint8_t* record) {
    struct uvc_request_data response;
    const int result = UG_UVC_MIN_EventExtensionUnitCtrl(selector, UVC_GET_CUR, &response);
    memcpy(record, response.data, 60);
    return result;
}

static int remove_entry(const char* path, const struct stat* st, int type, struct FTW* ftw) {
    (void)st;
    (void)type;
    (void)ftw;
    return remove(path);
}

static void remove_tree(const char* path) {
    if (strncmp(path, "/tmp/ferry-test-", 16) == 0) nftw(path, remove_entry, 8, FTW_DEPTH | FTW_PHYS);
}

static void begin_test(void) {
    snprintf(root, sizeof root, "/tmp/ferry-test-XXXXXX");
    if (mkdtemp(root) == NULL) {
        perror("mkdtemp");
        exit(2);
    }
    make_dirs("/log");
    make_dirs("/app/private/upgrade/fw");
    make_dirs("/app/updater");
    ferry_set_root(root);
    ferry_set_shell(recorder, NULL);
    ferry_set_sleep(no_sleep);
    ferry_reset();
    sysret_status = 0;
    sysret_missing = 0;
}

static void end_test(void) {
    ferry_reset();
    for (size_t i = 0; i < recorded_count; ++i)
        free(recorded[i]);
    recorded_count = 0;
    ferry_set_shell(NULL, NULL);
    ferry_set_root(NULL);
    ferry_set_sleep(NULL);
    remove_tree(root);
}

int main(int argc, char** argv) {
    const struct test_case* groups[] = {upload_tests, download_tests, command_tests, gadget_tests};
    int failures = 0, total = 0;
    for (size_t g = 0; g < sizeof groups / sizeof groups[0]; ++g) {
        for (const struct test_case* t = groups[g]; t->name != NULL; ++t) {
            if (argc > 1 && strstr(t->name, argv[1]) == NULL) continue;
            harness_failed = 0;
            begin_test();
            t->run();
            end_test();
            ++total;
            if (harness_failed) ++failures;
            printf("%s %s\n", harness_failed ? "FAIL" : "ok  ", t->name);
        }
    }
    printf("%d of %d ferry tests passed\n", total - failures, total);
    return failures == 0 ? 0 : 1;
}

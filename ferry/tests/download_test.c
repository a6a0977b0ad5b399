/* Downloads: request checks, the state record and the frames. */
#include "ferry/seams.h"
#include "harness.h"

static void request(uint8_t req, uint32_t offset, uint32_t len, uint32_t pack, const char* path) {
    uint8_t r[60] = {0};
    r[0] = req;
    for (int i = 0; i < 4; ++i) {
        r[1 + i] = (uint8_t)(offset >> (8 * i));
        r[5 + i] = (uint8_t)(len >> (8 * i));
        r[9 + i] = (uint8_t)(pack >> (8 * i));
    }
    if (path) memcpy(r + 13, path, strlen(path) < 47 ? strlen(path) : 47);
    xu_set(4, r);
}

static uint8_t download_state(void) {
    uint8_t r[60];
    xu_get(4, r);
    return r[0];
}

static uint8_t frame[1 << 16];

static int next_frame(void) {
    return ferry_fill_frame(frame, sizeof frame);
}

static void skip_idle_frames(void) {
    for (int i = 0; i < 5; ++i)
        next_frame();
}

static void requests_that_leave_the_download_idle(void) {
    sandbox_write("/log/src", "ABCDEFGHIJKL", 12);
    const struct {
        uint32_t offset, len, pack;
        const char* path;
    } cases[] = {
        {12, 0, 4, "/log/src"},       /* offset equal to the file size */
        {13, 0, 4, "/log/src"},       /* beyond it */
        {0, 0, 1382389, "/log/src"},  /* packet + header larger than the largest frame */
        {0, 0, 0, "/log/src"},        /* no packet length */
        {0, 0, 4, "/log/none"},       /* no such file */
        {0, 0, 4, "/log/../log/src"}, /* outside the sandbox */
        {0, 0, 4, "log/src"},         /* relative: outside it too */
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        request(0, cases[i].offset, cases[i].len, cases[i].pack, cases[i].path);
        CHECK_EQ(download_state(), 0);
    }
    /* A path that fills its field without a NUL. */
    uint8_t r[60];
    memset(r, 'p', sizeof r);
    r[0] = 0;
    memset(r + 1, 0, 12);
    r[9] = 4;
    xu_set(4, r);
    CHECK_EQ(download_state(), 0);
    /* The largest packet still allowed. */
    request(0, 0, 0, 1382388, "/log/src");
    CHECK_EQ(download_state(), 1);
}

static void state_record_after_start(void) {
    sandbox_write("/log/src", "ABCDEFGHIJKL", 12);
    request(0, 1, 10, 4, "/log/src");
    uint8_t s[60];
    CHECK_EQ(xu_get(4, s), 0);
    /* state 1, startSeq 1, fileLen 10, offset 1, packLen 4, path. */
    const uint8_t expected[] = {1, 1, 0, 0, 0,   10,  0,   0,   0,   1,   0,   0,   0,
                                4, 0, 0, 0, '/', 'l', 'o', 'g', '/', 's', 'r', 'c', 0};
    CHECK_BYTES(s, expected, sizeof expected);
    /* The length is cut at the end of the file. */
    request(1, 0, 0, 0, NULL);
    request(0, 4, 100, 4, "/log/src");
    xu_get(4, s);
    CHECK_EQ(s[5], 8);
}

static void frames_carry_the_packets_then_start_over(void) {
    sandbox_write("/log/src", "ABCDEFGHIJKL", 12);
    /* No transfer: every frame is the one-byte idle frame. */
    for (int i = 0; i < 8; ++i) {
        CHECK_EQ(next_frame(), 1);
        CHECK_EQ(frame[0], 0);
    }
    request(0, 1, 10, 4, "/log/src"); /* "BCDE" "FGHI" "JK" */
    /* The download started after those frames, so its own count starts now: five idle frames first. */
    for (int i = 0; i < 5; ++i)
        CHECK_EQ(next_frame(), 1);
    /* Frames worked by hand (CRC-32 over the frame with its field zero, by an outside tool). */
    const uint8_t p1[] = {1, 0, 0, 0, 0x0f, 0x48, 0xfb, 0x17, 4, 0, 0, 0, 'B', 'C', 'D', 'E'};
    const uint8_t p2[] = {2, 0, 0, 0, 0x51, 0xc0, 0x5b, 0x13, 4, 0, 0, 0, 'F', 'G', 'H', 'I'};
    const uint8_t p3[] = {3, 0, 0, 0, 0x80, 0xc2, 0x8a, 0x0b, 2, 0, 0, 0, 'J', 'K'};
    CHECK_EQ(next_frame(), sizeof p1);
    CHECK_BYTES(frame, p1, sizeof p1);
    CHECK_EQ(next_frame(), sizeof p2);
    CHECK_BYTES(frame, p2, sizeof p2);
    CHECK_EQ(next_frame(), sizeof p3);
    CHECK_BYTES(frame, p3, sizeof p3);
    /* After the last packet the next frame carries startSeq again. */
    CHECK_EQ(next_frame(), sizeof p1);
    CHECK_BYTES(frame, p1, sizeof p1);
    /* A restart from packet 3 makes it the next frame and the new startSeq. */
    request(3, 3, 0, 0, NULL);
    CHECK_EQ(next_frame(), sizeof p3);
    CHECK_BYTES(frame, p3, sizeof p3);
    CHECK_EQ(next_frame(), sizeof p3);
    uint8_t s[60];
    xu_get(4, s);
    CHECK_EQ(s[1], 3);
    /* Restarts outside 1 .. count are ignored. */
    request(3, 4, 0, 0, NULL);
    request(3, 0, 0, 0, NULL);
    xu_get(4, s);
    CHECK_EQ(s[1], 3);
    /* Finish: idle frames again, and the state says finished. */
    request(2, 0, 0, 0, NULL);
    CHECK_EQ(download_state(), 2);
    CHECK_EQ(next_frame(), 1);
}

static void full_length_last_packet(void) {
    sandbox_write("/log/src", "ABCDEFGH", 8);
    request(0, 0, 0, 4, "/log/src");
    skip_idle_frames();
    CHECK_EQ(next_frame(), 16);
    CHECK_EQ(next_frame(), 16);
    CHECK_EQ(frame[0], 2);
    CHECK_EQ(frame[8], 4);
    CHECK_BYTES(frame + 12, "EFGH", 4);
    /* A frame that does not fit the output buffer is a failure, not a short frame. */
    CHECK_EQ(ferry_fill_frame(frame, 15), -1);
}

static void vanished_source_fails_the_download(void) {
    sandbox_write("/log/src", "ABCDEFGH", 8);
    request(0, 0, 0, 4, "/log/src");
    char path[512];
    snprintf(path, sizeof path, "%s/log/src", sandbox());
    remove(path);
    skip_idle_frames();
    CHECK_EQ(next_frame(), 1);
    CHECK_EQ(download_state(), 5);
    /* A new request is refused until the host stops or finishes the failed one. */
    sandbox_write("/log/src", "ABCDEFGH", 8);
    request(0, 0, 0, 4, "/log/src");
    CHECK_EQ(download_state(), 5);
    request(1, 0, 0, 0, NULL);
    request(0, 0, 0, 4, "/log/src");
    CHECK_EQ(download_state(), 1);
}

static void upload_and_download_do_not_share_the_buffer(void) {
    sandbox_write("/log/src", "ABCDEFGH", 8);
    request(0, 0, 0, 4, "/log/src");
    uint8_t r[60] = {0, 4, 0, 0, 0, 4, 0, '/', 'x', 0};
    xu_set(1, r); /* upload start while the download is being sent */
    uint8_t s[60];
    xu_get(1, s);
    CHECK_EQ(s[0], 0);
    skip_idle_frames();
    CHECK_EQ(next_frame(), 16);
    CHECK_BYTES(frame + 12, "ABCD", 4);
}

static void freed_buffer_reloads_the_range(void) {
    sandbox_write("/log/src", "ABCDEFGH", 8);
    request(0, 0, 0, 4, "/log/src");
    skip_idle_frames();
    CHECK_EQ(next_frame(), 16);
    const uint8_t free_cmd[60] = {4};
    xu_set(5, free_cmd);
    CHECK_EQ(next_frame(), 16);
    CHECK_EQ(frame[0], 1);
    CHECK_BYTES(frame + 12, "ABCD", 4);
}

const struct test_case download_tests[] = {
    {"download: requests that leave it idle", requests_that_leave_the_download_idle},
    {"download: state record", state_record_after_start},
    {"download: frames and start over", frames_carry_the_packets_then_start_over},
    {"download: full last packet", full_length_last_packet},
    {"download: vanished source", vanished_source_fails_the_download},
    {"download: one transfer at a time", upload_and_download_do_not_share_the_buffer},
    {"download: freed buffer", freed_buffer_reloads_the_range},
    {NULL, NULL},
};

/* Uploads: start records, packet checks, assembly of the file by the main loop. */
#include "ferry/seams.h"
#include "ferry/state.h"
#include "harness.h"

/* Start record: byte 0 start/stop, bytes 1-4 length, 5-6 packet length, 7.. name. */
static void start_record(uint8_t* r, uint8_t op, uint32_t len, uint16_t pack, const char* name) {
    memset(r, 0, 60);
    r[0] = op;
    r[1] = (uint8_t)len;
    r[2] = (uint8_t)(len >> 8);
    r[3] = (uint8_t)(len >> 16);
    r[4] = (uint8_t)(len >> 24);
    r[5] = (uint8_t)pack;
    r[6] = (uint8_t)(pack >> 8);
    if (name) memcpy(r + 7, name, strlen(name) < 53 ? strlen(name) : 53); /* the field ends the record */
}

/* Packet: seq, CRC-16 over header and data with the CRC field zero, len, data. */
static void packet(uint8_t* r, uint32_t seq, const char* data, uint16_t len) {
    memset(r, 0, 60);
    r[0] = (uint8_t)seq;
    r[1] = (uint8_t)(seq >> 8);
    r[6] = (uint8_t)len;
    memcpy(r + 8, data, len);
    const uint16_t crc = ferry_crc16(r, 8u + len);
    r[4] = (uint8_t)crc;
    r[5] = (uint8_t)(crc >> 8);
}

static uint8_t upload_state(void) {
    uint8_t r[60];
    xu_get(1, r);
    return r[0];
}

static void starts_that_leave_the_upload_idle(void) {
    char long_name[60];
    memset(long_name, 'n', sizeof long_name); /* fills the whole name field: no NUL inside it */
    long_name[59] = '\0';
    const struct {
        uint32_t len;
        uint16_t pack;
        const char* name;
    } cases[] = {
        {100, 53, "/log/a"},       /* packet longer than 52 */
        {100, 0, "/log/a"},        /* no packet length at all */
        {0x1000000, 52, "/log/a"}, /* data and slot headers exceed the buffer */
        {100, 52, long_name},      /* name not terminated inside its field */
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        uint8_t r[60];
        start_record(r, 0, cases[i].len, cases[i].pack, cases[i].name);
        xu_set(1, r);
        CHECK_EQ(upload_state(), 0);
    }
    /* The largest upload that fits: 52-byte packets with their 8-byte slot headers fill the buffer. */
    uint8_t r[60];
    start_record(r, 0, 0x1000000u / 60u * 52u, 52, "/log/a");
    xu_set(1, r);
    CHECK_EQ(upload_state(), 1);
}

static void state_record_while_receiving(void) {
    uint8_t r[60];
    start_record(r, 0, 105, 52, "/log/ferry.bin");
    CHECK_EQ(xu_set(1, r), 0);
    uint8_t s[60];
    CHECK_EQ(xu_get(1, s), 0);
    /* state 1, done 0, length 105 = 69 00 00 00, packet 52 = 34 00, then the name. */
    const uint8_t expected[] = {1,   0,   0,   0,   0,   0x69, 0,   0,   0,   0x34, 0,   '/', 'l',
                                'o', 'g', '/', 'f', 'e', 'r',  'r', 'y', '.', 'b',  'i', 'n', 0};
    CHECK_BYTES(s, expected, sizeof expected);
    /* A second start while receiving is ignored; a stop makes it idle and hides the name. */
    start_record(r, 0, 7, 7, "/log/other");
    xu_set(1, r);
    xu_get(1, s);
    CHECK_EQ(s[5], 0x69);
    start_record(r, 1, 0, 0, NULL);
    xu_set(1, r);
    xu_get(1, s);
    CHECK_EQ(s[0], 0);
    CHECK_EQ(s[11], 0);
}

static void hand_built_packet_is_accepted(void) {
    uint8_t r[60];
    start_record(r, 0, 3, 52, "/log/abc");
    xu_set(1, r);
    /* seq 1, CRC-16/USB 0x7081 worked outside, len 3, "abc". */
    const uint8_t p[60] = {1, 0, 0, 0, 0x81, 0x70, 3, 0, 'a', 'b', 'c'};
    xu_set(6, p);
    ferry_assemble_upload();
    CHECK_EQ(upload_state(), 2);
    char out[8];
    CHECK_EQ(sandbox_read("/log/abc", out, sizeof out), 3);
    CHECK_BYTES(out, "abc", 3);
}

static void invalid_packets_are_ignored(void) {
    uint8_t r[60];
    start_record(r, 0, 10, 4, "/log/f"); /* packets "0123", "4567", "89" */
    xu_set(1, r);
    const struct {
        uint32_t seq;
        const char* data;
        uint16_t len;
        int corrupt;
    } bad[] = {
        {0, "0123", 4, 0}, /* seq 0 */
        {4, "0123", 4, 0}, /* beyond the packet count */
        {1, "012", 3, 0},  /* not the last: must be the packet length */
        {3, "89ab", 4, 0}, /* the last: must be exactly the rest of the file */
        {1, "0123", 4, 1}, /* CRC mismatch */
    };
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        packet(r, bad[i].seq, bad[i].data, bad[i].len);
        if (bad[i].corrupt) r[8] ^= 1;
        xu_set(6, r);
    }
    /* A length above 52 is refused before anything is copied. */
    packet(r, 1, "0123", 4);
    r[6] = 53;
    xu_set(6, r);
    ferry_request_stop();
    ferry_assemble_upload();
    uint8_t s[60];
    xu_get(1, s);
    CHECK_EQ(s[0], 1);
    CHECK_EQ(s[1], 0); /* nothing stored */
}

static void packets_out_of_order_complete_the_file(void) {
    uint8_t r[60];
    start_record(r, 0, 10, 4, "/log/f");
    xu_set(1, r);
    packet(r, 2, "4567", 4);
    xu_set(6, r);
    packet(r, 3, "89", 2);
    xu_set(6, r);
    ferry_request_stop(); /* one pass: done stays 0 while packet 1 is missing */
    ferry_assemble_upload();
    uint8_t s[60];
    xu_get(1, s);
    CHECK_EQ(s[0], 1);
    CHECK_EQ(s[1], 0);
    packet(r, 1, "0123", 4);
    xu_set(6, r);
    ferry_assemble_upload(); /* advances the done sequence to 3 */
    xu_get(1, s);
    CHECK_EQ(s[0], 1);
    CHECK_EQ(s[1], 3);
    ferry_assemble_upload(); /* writes the file */
    xu_get(1, s);
    CHECK_EQ(s[0], 2);
    CHECK_EQ(s[1], 3);
    char out[16];
    CHECK_EQ(sandbox_read("/log/f", out, sizeof out), 10);
    CHECK_BYTES(out, "0123456789", 10);
    /* Packets at or below the done sequence are ignored once complete. */
    packet(r, 1, "zzzz", 4);
    xu_set(6, r);
    CHECK_EQ(sandbox_read("/log/f", out, sizeof out), 10);
    CHECK_BYTES(out, "0123456789", 10);
}

static void unwritable_target_reports_write_error(void) {
    uint8_t r[60];
    start_record(r, 0, 2, 52, "/missing/dir/f");
    xu_set(1, r);
    packet(r, 1, "hi", 2);
    xu_set(6, r);
    ferry_assemble_upload();
    CHECK_EQ(upload_state(), 3);
}

static void freeing_the_buffer_ends_a_receiving_upload(void) {
    uint8_t r[60];
    start_record(r, 0, 10, 4, "/log/f");
    xu_set(1, r);
    const uint8_t free_cmd[60] = {4};
    CHECK_EQ(xu_set(5, free_cmd), 0);
    CHECK_EQ(upload_state(), 0);
    /* Packets after it find no upload; a new start allocates again. */
    packet(r, 1, "0123", 4);
    xu_set(6, r);
    start_record(r, 0, 2, 52, "/log/g");
    xu_set(1, r);
    packet(r, 1, "ok", 2);
    xu_set(6, r);
    ferry_assemble_upload();
    CHECK_EQ(upload_state(), 2);
}

const struct test_case upload_tests[] = {
    {"upload: starts that leave it idle", starts_that_leave_the_upload_idle},
    {"upload: state record", state_record_while_receiving},
    {"upload: hand-built packet", hand_built_packet_is_accepted},
    {"upload: invalid packets", invalid_packets_are_ignored},
    {"upload: out of order", packets_out_of_order_complete_the_file},
    {"upload: write error", unwritable_target_reports_write_error},
    {"upload: free source", freeing_the_buffer_ends_a_receiving_upload},
    {NULL, NULL},
};

/* Uploads from the host: the start/stop record, the packets and the state record. Packet n is kept as
 * received, header included, in slot n - 1 of the transfer buffer; the main loop writes the file. */
#include <stdio.h>
#include <string.h>

#include "ferry/state.h"

#define START_STOP_OFFSET 0
#define START_LEN_OFFSET 1
#define START_PACK_OFFSET 5
#define START_NAME_OFFSET 7

#define PACKET_SEQ_OFFSET 0
#define PACKET_CRC_OFFSET 4
#define PACKET_LEN_OFFSET 6

#define RECORD_NAME_OFFSET 11

static size_t slot_size(void) {
    return FERRY_SLOT_HEADER + (size_t)g_ferry.up.pack_len;
}

/* Data bytes the last packet must carry: the rest of the file. */
static uint32_t last_packet_len(void) {
    const struct ferry_upload* up = &g_ferry.up;
    return up->file_len - (up->pack_count - 1) * up->pack_len;
}

static int start_locked(const uint8_t* record) {
    struct ferry_upload* up = &g_ferry.up;
    if (up->state != UP_IDLE && up->state != UP_COMPLETE) return 0;
    /* The buffer holds one transfer at a time; a download being sent keeps it. */
    if (g_ferry.down.state == DL_STREAMING) return 255;
    char name[FERRY_PATH_LEN];
    if (ferry_take_text(name, sizeof name, record + START_NAME_OFFSET, FERRY_XU_LEN - START_NAME_OFFSET) != 0)
        return 255;
    const uint32_t file_len = ferry_le32(record + START_LEN_OFFSET);
    const uint16_t pack_len = ferry_le16(record + START_PACK_OFFSET);
    if (pack_len == 0 || pack_len > FERRY_MAX_PACKET) return 0;
    const uint64_t count = ((uint64_t)file_len + pack_len - 1) / pack_len;
    const uint64_t needed = (uint64_t)file_len + FERRY_SLOT_HEADER * count;
    if (needed > FERRY_BUFFER_SIZE) return 0;
    if (ferry_buffer_alloc() != 0) {
        up->state = UP_NO_MEMORY;
        return 255;
    }
    memset(g_ferry.buffer, 0, (size_t)needed);
    memcpy(up->name, name, sizeof name);
    up->file_len = file_len;
    up->pack_len = pack_len;
    up->pack_count = (uint32_t)count;
    up->done_seq = 0;
    up->max_seq = 0;
    up->state = UP_RECEIVING;
    ferry_log("start trans %d %d %s\n", (int)file_len, (int)pack_len, name);
    return 0;
}

int ferry_upload_start(const uint8_t* record) {
    int result = 0;
    pthread_mutex_lock(&g_ferry.xfer);
    switch (record[START_STOP_OFFSET]) {
    case 1:
        g_ferry.up.state = UP_IDLE;
        break;
    case 0:
        result = start_locked(record);
        break;
    default:
        break; /* decompressing uploads belong to the camera's updater */
    }
    pthread_mutex_unlock(&g_ferry.xfer);
    return result;
}

static int packet_valid(const uint8_t* record) {
    const struct ferry_upload* up = &g_ferry.up;
    const uint32_t seq = ferry_le32(record + PACKET_SEQ_OFFSET);
    const uint16_t len = ferry_le16(record + PACKET_LEN_OFFSET);
    if (seq == 0 || seq > up->pack_count || seq <= up->done_seq) return 0;
    if (len > FERRY_MAX_PACKET) return 0;
    /* The last packet carries exactly the rest: more would run past the file's slots. */
    if (len != (seq == up->pack_count ? last_packet_len() : up->pack_len)) return 0;
    uint8_t copy[FERRY_XU_LEN];
    memcpy(copy, record, FERRY_SLOT_HEADER + len);
    copy[PACKET_CRC_OFFSET] = 0;
    copy[PACKET_CRC_OFFSET + 1] = 0;
    return ferry_crc16(copy, FERRY_SLOT_HEADER + len) == ferry_le16(record + PACKET_CRC_OFFSET);
}

int ferry_upload_packet(const uint8_t* record) {
    int result = 0;
    pthread_mutex_lock(&g_ferry.xfer);
    struct ferry_upload* up = &g_ferry.up;
    if (up->state == UP_RECEIVING && g_ferry.buffer != NULL && packet_valid(record)) {
        const uint32_t seq = ferry_le32(record + PACKET_SEQ_OFFSET);
        const uint16_t len = ferry_le16(record + PACKET_LEN_OFFSET);
        memcpy(g_ferry.buffer + (size_t)(seq - 1) * slot_size(), record, FERRY_SLOT_HEADER + len);
        if (seq > up->max_seq) up->max_seq = seq;
    }
    pthread_mutex_unlock(&g_ferry.xfer);
    return result;
}

void ferry_upload_record(uint8_t* out) {
    pthread_mutex_lock(&g_ferry.xfer);
    const struct ferry_upload* up = &g_ferry.up;
    out[0] = up->state;
    ferry_put_le32(out + 1, up->done_seq);
    ferry_put_le32(out + 5, up->file_len);
    ferry_put_le16(out + 9, up->pack_len);
    if (up->state == UP_RECEIVING || up->state == UP_COMPLETE)
        ferry_put_field(out + RECORD_NAME_OFFSET, FERRY_XU_LEN - RECORD_NAME_OFFSET, up->name);
    pthread_mutex_unlock(&g_ferry.xfer);
}

/* One pass of the main loop's upload check, with xfer held: writes the file once every packet is in,
 * otherwise advances the done sequence over the packets stored in order. */
static int assemble_locked(void) {
    struct ferry_upload* up = &g_ferry.up;
    if (up->state != UP_RECEIVING) return 1;
    if (up->done_seq == up->pack_count) {
        char path[FERRY_PATH_LEN + 256];
        FILE* f = ferry_path(path, sizeof path, up->name) == 0 ? fopen(path, "wb") : NULL;
        int ok = f != NULL;
        for (uint32_t i = 0; ok && i < up->pack_count; ++i) {
            const uint8_t* slot = g_ferry.buffer + (size_t)i * slot_size();
            const uint16_t len = ferry_le16(slot + PACKET_LEN_OFFSET);
            ok = fwrite(slot + FERRY_SLOT_HEADER, 1, len, f) == len;
        }
        if (f != NULL && fclose(f) != 0) ok = 0;
        up->state = ok ? UP_COMPLETE : UP_WRITE_ERROR;
        return 1;
    }
    uint32_t i = up->done_seq;
    while (i < up->max_seq && ferry_le32(g_ferry.buffer + (size_t)i * slot_size()) == i + 1)
        ++i;
    up->done_seq = i;
    return 0;
}

void ferry_assemble_upload(void) {
    for (;;) {
        pthread_mutex_lock(&g_ferry.xfer);
        const int finished = assemble_locked();
        pthread_mutex_unlock(&g_ferry.xfer);
        if (finished || __atomic_load_n(&g_ferry.stop, __ATOMIC_ACQUIRE)) return;
        ferry_sleep(5);
    }
}

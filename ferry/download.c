/* Downloads to the host: the request record, the state record and the frames that carry the packets. */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ferry/seams.h"
#include "ferry/state.h"

enum { REQ_START = 0, REQ_STOP = 1, REQ_FINISH = 2, REQ_RESTART = 3 };

#define REQ_OFFSET 1
#define REQ_LEN 5
#define REQ_PACK_LEN 9
#define REQ_PATH 13

#define STATE_PATH 17

static int start_locked(const uint8_t* record) {
    struct ferry_download* down = &g_ferry.down;
    if (down->state != DL_IDLE && down->state != DL_FINISHED) return 0;
    /* The buffer holds one transfer at a time; an upload being received keeps it. */
    if (g_ferry.up.state == UP_RECEIVING) return 255;
    char path[FERRY_PATH_LEN];
    if (ferry_take_text(path, sizeof path, record + REQ_PATH, FERRY_XU_LEN - REQ_PATH) != 0) return 255;
    const uint32_t offset = ferry_le32(record + REQ_OFFSET);
    const uint32_t len = ferry_le32(record + REQ_LEN);
    const uint32_t pack_len = ferry_le32(record + REQ_PACK_LEN);
    if (pack_len == 0 || (uint64_t)pack_len + FERRY_FRAME_HEADER > FERRY_MAX_FRAME) return 255;
    char local[FERRY_PATH_LEN + 256];
    struct stat st;
    if (ferry_path(local, sizeof local, path) != 0 || access(local, R_OK) != 0 || stat(local, &st) != 0)
        return 255;
    const uint64_t size = (uint64_t)st.st_size;
    if (offset >= size) return 255;
    const uint64_t rest = size - offset;
    const uint64_t range = (len == 0 || len > rest) ? rest : len;
    if (range > FERRY_BUFFER_SIZE) return 255;
    if (ferry_buffer_alloc() != 0) return 255;
    memset(g_ferry.buffer, 0, (size_t)range);
    memcpy(down->path, path, sizeof path);
    down->offset = offset;
    down->file_len = (uint32_t)range;
    down->pack_len = pack_len;
    down->pack_count = (uint32_t)((range + pack_len - 1) / pack_len);
    down->next = 0;
    down->restart = 0;
    down->start_seq = 1;
    down->state = DL_STREAMING;
    return 0;
}

int ferry_download_request(const uint8_t* record) {
    int result = 0;
    pthread_mutex_lock(&g_ferry.xfer);
    struct ferry_download* down = &g_ferry.down;
    switch (record[0]) {
    case REQ_START:
        result = start_locked(record);
        break;
    case REQ_STOP:
        down->state = DL_IDLE;
        break;
    case REQ_FINISH:
        down->state = DL_FINISHED;
        break;
    case REQ_RESTART: {
        const uint32_t seq = ferry_le32(record + REQ_OFFSET);
        if (down->state == DL_STREAMING && seq >= 1 && seq <= down->pack_count) {
            down->start_seq = seq;
            down->restart = 1;
        }
        break;
    }
    default:
        break; /* generating a file first is the camera firmware's */
    }
    pthread_mutex_unlock(&g_ferry.xfer);
    return result;
}

void ferry_download_record(uint8_t* out) {
    pthread_mutex_lock(&g_ferry.xfer);
    const struct ferry_download* down = &g_ferry.down;
    out[0] = down->state;
    ferry_put_le32(out + 1, down->start_seq);
    ferry_put_le32(out + 5, down->file_len);
    ferry_put_le32(out + 9, down->offset);
    ferry_put_le32(out + 13, down->pack_len);
    if (down->state == DL_STREAMING || down->state == DL_FINISHED)
        ferry_put_field(out + STATE_PATH, FERRY_XU_LEN - STATE_PATH, down->path);
    pthread_mutex_unlock(&g_ferry.xfer);
}

/* Reads the range into the buffer; a source that cannot be opened or read fails the download. */
static int load_locked(void) {
    struct ferry_download* down = &g_ferry.down;
    char local[FERRY_PATH_LEN + 256];
    FILE* f = ferry_path(local, sizeof local, down->path) == 0 ? fopen(local, "rb") : NULL;
    if (f == NULL) {
        fprintf(stderr, "fopen %s failed\n", down->path);
        down->state = DL_SOURCE_FAILED;
        return -1;
    }
    const int ok = ferry_buffer_alloc() == 0 && fseek(f, (long)down->offset, SEEK_SET) == 0 &&
                   fread(g_ferry.buffer, 1, down->file_len, f) == down->file_len;
    fclose(f);
    if (!ok) {
        down->state = DL_SOURCE_FAILED;
        return -1;
    }
    return 0;
}

/* Writes packet `next` as a frame: its length, or -1 when the buffer cannot hold it. */
static int packet_frame_locked(uint8_t* out, size_t capacity) {
    struct ferry_download* down = &g_ferry.down;
    const uint32_t seq = down->next;
    const uint32_t len =
        seq == down->pack_count ? down->file_len - (down->pack_count - 1) * down->pack_len : down->pack_len;
    const size_t size = FERRY_FRAME_HEADER + (size_t)len;
    if (size > capacity) return -1;
    ferry_put_le32(out, seq);
    ferry_put_le32(out + 4, 0);
    ferry_put_le32(out + 8, len);
    memcpy(out + FERRY_FRAME_HEADER, g_ferry.buffer + (size_t)(seq - 1) * down->pack_len, len);
    ferry_put_le32(out + 4, ferry_crc32(out, size));
    ++down->next;
    return (int)size;
}

int ferry_fill_frame(uint8_t* out, size_t capacity) {
    int size = 0;
    pthread_mutex_lock(&g_ferry.xfer);
    struct ferry_download* down = &g_ferry.down;
    if (down->state == DL_STREAMING && ++down->frames > FERRY_IDLE_FRAMES) {
        if (down->next == 0 && load_locked() == 0) down->next = down->start_seq;
        if (down->state == DL_STREAMING) {
            if (down->next > down->pack_count || down->restart) {
                down->restart = 0;
                down->next = down->start_seq;
            }
            size = packet_frame_locked(out, capacity);
        }
    }
    pthread_mutex_unlock(&g_ferry.xfer);
    if (size != 0) return size;
    if (capacity < 1) return -1;
    out[0] = 0;
    return 1;
}

/* The two checksums of the records: CRC-16/USB over upload packets, CRC-32 (IEEE 802.3) over frames. */
#include <pthread.h>

#include "ferry/ferry.h"
#include "ferry/state.h"

uint16_t ferry_crc16(const uint8_t* data, size_t len) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return (uint16_t)~crc;
}

static uint32_t crc32_table[256];
static pthread_once_t crc32_once = PTHREAD_ONCE_INIT;

static void crc32_build(void) {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        crc32_table[i] = c;
    }
}

uint32_t ferry_crc32(const uint8_t* data, size_t len) {
    pthread_once(&crc32_once, crc32_build);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; ++i)
        crc = crc32_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

int UG_UVC_MIN_Crc32ForBuf(const uint8_t* data, uint32_t len, uint32_t* out) {
    if (data == NULL || out == NULL || len == 0) return -1;
    *out = ferry_crc32(data, len);
    return 0;
}

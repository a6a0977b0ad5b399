/* The extension unit's control and data requests. */
#include <string.h>

#include <linux/usb/video.h>

#include "ferry/ferry.h"
#include "ferry/state.h"

/* Answers the host's control requests: SET_CUR only reports the record length, GET_LEN and
   GET_INFO describe the control, and only GET_CUR reaches the selector switch below; other
   requests return 255. */
int UG_UVC_MIN_EventExtensionUnitCtrl(uint8_t selector, uint8_t request, struct uvc_request_data* response) {
    /* Zeroing first makes any byte a record filler leaves unwritten reach the host as zero. */
    memset(response, 0, sizeof *response);
    switch (request) {
    case UVC_SET_CUR:
        response->length = FERRY_XU_LEN;
        return 0;
    case UVC_GET_LEN:
        response->length = 2;
        ferry_put_le16(response->data, FERRY_XU_LEN);
        return 0;
    case UVC_GET_INFO:
        response->length = 1;
        response->data[0] = 3; /* get and set */
        return 0;
    case UVC_GET_CUR:
        break;
    default:
        return 255;
    }
    switch (selector) {
    case FERRY_SEL_UPLOAD:
        ferry_upload_record(response->data);
        break;
    case FERRY_SEL_DOWNLOAD:
        ferry_download_record(response->data);
        break;
    case FERRY_SEL_COMMAND:
        ferry_command_record(response->data);
        break;
    /* Reading this selector returns the magic, while writes to it carry upload packets. */
    case FERRY_SEL_MAGIC:
        memcpy(response->data, FERRY_MAGIC, sizeof FERRY_MAGIC);
        break;
    default:
        return 255;
    }
    response->length = FERRY_XU_LEN;
    return 0;
}

int UG_UVC_MIN_EventExtensionUnitData(uint8_t selector, const struct uvc_request_data* data) {
    /* Handlers read whole 60-byte records; whatever the host did not send reads as zero. */
    uint8_t record[FERRY_XU_LEN] = {0};
    /* The copy is clamped to the record size, and a zero or negative length copies nothing. */
    if (data->length > 0)
        memcpy(record, data->data, data->length < FERRY_XU_LEN ? data->length : FERRY_XU_LEN);
    switch (selector) {
    case FERRY_SEL_UPLOAD:
        return ferry_upload_start(record);
    case FERRY_SEL_SYSCALL: {
        char text[FERRY_XU_LEN];
        if (ferry_take_text(text, sizeof text, record, FERRY_XU_LEN) != 0) return 255;
        ferry_run(text);
        return 0;
    }
    case FERRY_SEL_DOWNLOAD:
        return ferry_download_request(record);
    case FERRY_SEL_COMMAND:
        return ferry_command(record);
    case FERRY_SEL_MAGIC:
        return ferry_upload_packet(record);
    default:
        /* Unknown selectors return 6 here, whereas the control handler returns 255 for them. */
        return 6;
    }
}

/* Upgrade commands, shell commands, start-up and the checksums. */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "ferry/ferry.h"
#include "ferry/seams.h"
#include "ferry/state.h"
#include "harness.h"

static void command(const uint8_t* head, size_t head_len, const char* text, int* result) {
    uint8_t r[60] = {0};
    memcpy(r, head, head_len);
    if (text) {
        const size_t room = sizeof r - head_len;
        memcpy(r + head_len, text, strlen(text) < room ? strlen(text) : room);
    }
    *result = xu_set(5, r);
}

static void command_state(uint8_t* s) {
    xu_get(5, s);
}

static void second_syscall_while_pending_is_refused(void) {
    int result;
    const uint8_t code = 6;
    command(&code, 1, "ls /app", &result);
    CHECK_EQ(result, 0);
    uint8_t s[60];
    command_state(s);
    CHECK_EQ(s[0], 6);
    CHECK_EQ(s[1], 1);
    command(&code, 1, "reboot", &result);
    CHECK_EQ(result, 255);
    /* A read-file path in between must not replace the pending command either. */
    const uint8_t read_code = 7;
    command(&read_code, 1, "/log/x", &result);
    command(&code, 1, "reboot", &result);
    CHECK_EQ(result, 255);
    ferry_run_pending_syscall();
    CHECK_EQ(commands_run(), 1);
    CHECK_STR(command_at(0), "rm /log/sysret; ls /app ; echo $? > /log/sysret");
    command_state(s);
    CHECK_EQ(s[0], 6);
    CHECK_EQ(s[1], 2);
    /* Once it finished the next one is taken. */
    command(&code, 1, "false", &result);
    CHECK_EQ(result, 0);
}

static void syscall_outcomes(void) {
    const struct {
        int status;
        int missing;
        uint8_t state;
    } cases[] = {{0, 0, 2}, {1, 0, 3}, {10, 0, 3}, {0, 1, 3}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        set_sysret_status(cases[i].status);
        set_sysret_missing(cases[i].missing);
        int result;
        const uint8_t code = 6;
        command(&code, 1, "true", &result);
        CHECK_EQ(result, 0);
        ferry_main_step();
        uint8_t s[60];
        command_state(s);
        CHECK_EQ(s[1], cases[i].state);
    }
}

static void read_file_answers_its_first_bytes(void) {
    char content[100];
    for (int i = 0; i < 100; ++i)
        content[i] = (char)('a' + i % 26);
    sandbox_write("/log/version", content, sizeof content);
    sandbox_write("/log/short", "v1.2", 4);
    const struct {
        const char* path;
        uint8_t count;
    } cases[] = {{"/log/version", 58}, {"/log/short", 4}, {"/log/none", 0}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        int result;
        const uint8_t code = 7;
        command(&code, 1, cases[i].path, &result);
        CHECK_EQ(result, 0);
        uint8_t s[60];
        command_state(s);
        CHECK_EQ(s[0], 7);
        CHECK_EQ(s[1], cases[i].count);
        if (i == 0) CHECK_BYTES(s + 2, content, 58);
        if (i == 1) CHECK_BYTES(s + 2, "v1.2", 4);
    }
}

static void enter_upgrade_writes_the_trigger_and_reboots(void) {
    int result;
    const uint8_t code = 2;
    command(&code, 1, NULL, &result);
    CHECK_EQ(result, 0);
    char json[256] = {0};
    const long n = sandbox_read("/app/private/upgrade/fw/upgrade_trigger.json", json, sizeof json - 1);
    CHECK(n > 0);
    CHECK_STR(json, "{\n"
                    "  \"server_ip\": \"192.168.88.20\",\n"
                    "  \"server_port\": 10086,\n"
                    "  \"server_mode\": 0\n"
                    "}\n");
    CHECK_EQ(commands_run(), 3);
    CHECK_STR(command_at(0), "sync");
    CHECK_STR(command_at(1), "CFGR=0x12090000; FLG=0x$(himd.l $CFGR 4 | grep 0000: | awk '{print $2}'); "
                             "let \"FLG=FLG|0x8000\"; FLG=$(awk 'BEGIN{printf(\"%#x\",'$FLG')}');"
                             "himm $CFGR $FLG; sync&");
    CHECK_STR(command_at(2), "reboot; kill -9 $(pidof quen_wtdg_monitor)");
}

static void enter_upgrade_without_its_folder_is_refused(void) {
    char dir[512];
    snprintf(dir, sizeof dir, "%s/app/private/upgrade/fw", sandbox());
    rmdir(dir);
    int result;
    const uint8_t code = 2;
    command(&code, 1, NULL, &result);
    CHECK_EQ(result, 255);
    CHECK_EQ(commands_run(), 0);
}

static void ubi_format_and_other_codes(void) {
    int result;
    const uint8_t head[] = {1, 6};
    command(head, 2, "/app/updater/ug", &result);
    CHECK_EQ(result, 0);
    CHECK_STR(command_at(0), "ubiformat -y -q /dev/mtd6 -f /app/updater/ug &");
    const uint8_t other = 9;
    command(&other, 1, NULL, &result);
    CHECK_EQ(result, 0);
    uint8_t s[60];
    command_state(s);
    CHECK_EQ(s[0], 9);
    CHECK_EQ(commands_run(), 1);
}

static void shell_text_must_end_inside_its_record(void) {
    uint8_t r[60];
    memset(r, 'x', sizeof r);
    CHECK_EQ(xu_set(3, r), 255);
    memcpy(r, "echo hi", 8);
    CHECK_EQ(xu_set(3, r), 0);
    CHECK_EQ(commands_run(), 1);
    CHECK_STR(command_at(0), "echo hi");
    CHECK_EQ(xu_set(9, r), 6);
}

static void identification_and_unsupported_requests(void) {
    uint8_t s[60];
    CHECK_EQ(xu_get(6, s), 0);
    CHECK_BYTES(s, "010203.QN\0", 10);
    CHECK_EQ(xu_get(2, s), 255);
    struct uvc_request_data response;
    CHECK_EQ(UG_UVC_MIN_EventExtensionUnitCtrl(1, 0x82 /* GET_MIN */, &response), 255);
    CHECK_EQ(UG_UVC_MIN_EventExtensionUnitCtrl(1, 0x85 /* GET_LEN */, &response), 0);
    CHECK_EQ(response.length, 2);
    CHECK_EQ(response.data[0], 60);
    CHECK_EQ(response.data[1], 0);
    CHECK_EQ(UG_UVC_MIN_EventExtensionUnitCtrl(1, 0x86 /* GET_INFO */, &response), 0);
    CHECK_EQ(response.length, 1);
    CHECK_EQ(response.data[0], 3);
    CHECK_EQ(UG_UVC_MIN_EventExtensionUnitCtrl(1, 0x01 /* SET_CUR */, &response), 0);
    CHECK_EQ(response.length, 60);
}

static void checksums_match_their_check_values(void) {
    uint32_t crc = 0;
    CHECK_EQ(UG_UVC_MIN_Crc32ForBuf((const uint8_t*)"123456789", 9, &crc), 0);
    CHECK_EQ(crc, 0xCBF43926u);
    CHECK_EQ(UG_UVC_MIN_Crc32ForBuf(NULL, 9, &crc), -1);
    CHECK_EQ(UG_UVC_MIN_Crc32ForBuf((const uint8_t*)"1", 0, &crc), -1);
    CHECK_EQ(UG_UVC_MIN_Crc32ForBuf((const uint8_t*)"1", 1, NULL), -1);
    CHECK_EQ(ferry_crc16((const uint8_t*)"123456789", 9), 0xB4C8);
}

static void run_system_cmd_reports_the_exit_status(void) {
    CHECK_EQ(UG_UVC_MIN_RunSystemCmd("exit 3"), 3);
    CHECK_EQ(UG_UVC_MIN_RunSystemCmd("exit 0"), 0);
    CHECK_EQ(UG_UVC_MIN_RunSystemCmd(NULL), -1);
    /* With children ignored the status would be lost; the call waits with the default disposition and puts
     * the caller's back afterwards. */
    struct sigaction ignore, before, after;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    CHECK_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
    const int status = UG_UVC_MIN_RunSystemCmd("exit 3");
    sigaction(SIGCHLD, &before, &after);
    CHECK_EQ(status, 3);
    CHECK(after.sa_handler == SIG_IGN);
}

static int open_count;
static int counting_open(const char* path, int flags) {
    (void)flags;
    if (strcmp(path, "/dev/video0") == 0) ++open_count;
    return -1;
}

static void startup_runs_its_commands_through_the_runner(void) {
    struct ferry_gadget_ops ops = {.open = counting_open};
    open_count = 0;
    ferry_set_gadget_ops(&ops);
    ferry_startup();
    ferry_set_gadget_ops(NULL);
    const char* expected[] = {
        "kill -9 $(pidof ai.sh); kill -9 $(pidof aisdk.cross)",
        "kill -9 $(pidof camera); /app/bin/quen_wtdg_monitor &",
        "kill -9 $(pidof telnetd); kill -9 $(pidof tcpsvd)",
        "kill -9 $(pidof route.sh); kill -9 $(pidof route.cross)",
        "umount /app/updater",
        "rm -rf /log/camera; rm -rf /log/ai; rm -rf /log/route",
        "mount -t tmpfs -o size=16M tmpfs /app/updater; free; echo 3 > /proc/sys/vm/drop_caches; free",
    };
    CHECK_EQ(commands_run(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
        CHECK_STR(command_at(i), expected[i]);
    CHECK_EQ(open_count, 4); /* the first try and three more */
    uint8_t s[60];
    xu_get(1, s);
    CHECK_EQ(s[0], 4); /* no gadget: reported as out of memory */
}

const struct test_case command_tests[] = {
    {"commands: second syscall refused", second_syscall_while_pending_is_refused},
    {"commands: syscall outcomes", syscall_outcomes},
    {"commands: read file", read_file_answers_its_first_bytes},
    {"commands: enter upgrade", enter_upgrade_writes_the_trigger_and_reboots},
    {"commands: enter upgrade refused", enter_upgrade_without_its_folder_is_refused},
    {"commands: ubi format and others", ubi_format_and_other_codes},
    {"commands: shell text bounds", shell_text_must_end_inside_its_record},
    {"commands: identification", identification_and_unsupported_requests},
    {"commands: checksums", checksums_match_their_check_values},
    {"commands: run system cmd", run_system_cmd_reports_the_exit_status},
    {"commands: start-up", startup_runs_its_commands_through_the_runner},
    {NULL, NULL},
};

/* ferry never ends by itself: the host ends its life with the reboot of the enter-upgrade command. */
#include "ferry/seams.h"

int main(void) {
    ferry_startup();
    for (;;)
        ferry_main_step();
}

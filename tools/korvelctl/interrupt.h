#pragma once
// Ctrl-C and SIGTERM end a running watch cleanly instead of killing the process mid-line; a running upgrade
// counts them to ask before it abandons the camera.
namespace korvelctl {

void installInterruptHandler();
bool interrupted();
// Ctrl-C (SIGINT) presses so far, and whether SIGTERM arrived.
unsigned interruptCount();
bool terminationRequested();
// Forgets the presses: the user chose to carry on.
void clearInterrupts();

} // namespace korvelctl

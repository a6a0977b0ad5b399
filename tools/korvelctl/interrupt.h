#pragma once
// Ctrl-C and SIGTERM end a running watch cleanly instead of killing the process mid-line.
namespace korvelctl {

void installInterruptHandler();
bool interrupted();

} // namespace korvelctl

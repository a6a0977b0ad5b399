#pragma once
// `package info|verify FILE`: what a firmware package file holds, and every check a camera's upgrade would
// run on it, each with the header field it reads. Works on the file alone; no camera is involved.
#include "korvelctl/invocation.h"
#include "korvelctl/output.h"

namespace korvelctl {

ExitCode runPackageCommand(Output& out, const Invocation& inv);
// The version text ("1.2.4.0") in the first package header of a package or bundle file, when that header
// checks out; empty otherwise.
std::string packageVersionText(const std::string& path);

} // namespace korvelctl

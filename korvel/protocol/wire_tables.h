#pragma once
// Translation between this library's logical node ids, command sets and command ids and the wire numbers of a
// camera's protocol version (v3 = protocol version 3, false = V2).
namespace korvel {

// Logical -> wire. Unknown values give 255 (nodes, sets) or -1 (ids); the frame field width cuts them
// further.
int wireNode(bool v3, int logicalNode);
int wireCmdSet(bool v3, int logicalSet);
int wireCmdId(bool v3, int logicalSet, int logicalId);

// Wire -> logical, -1 when unknown. Where two logical ids share a wire value the smaller one is returned.
int logicalNode(bool v3, int wireNode);
int logicalCmdSet(bool v3, int wireSet);
// Keyed by the LOGICAL command set: translate the wire set with logicalCmdSet first.
int logicalCmdId(bool v3, int logicalSet, int wireId);

} // namespace korvel

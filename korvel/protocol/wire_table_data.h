#pragma once
// The fixed logical -> wire tables of both protocol versions, as written down once; wire_tables.cpp builds
// the lookups from them.
#include <cstdint>
#include <span>

namespace korvel::wire {

struct Pair {
    uint16_t logical;
    uint16_t wire;
};

// A run of consecutive logical ids on consecutive wire ids.
struct Run {
    uint16_t firstLogical = 0;
    uint16_t firstWire = 0;
    uint16_t count = 0;
};

struct Table {
    std::span<const Pair> pairs;
    Run run{};
};

struct CmdIdTable {
    int logicalSet;
    Table ids;
};

const Table& nodeTable(bool v3);
const Table& cmdSetTable(bool v3);
std::span<const CmdIdTable> cmdIdTables(bool v3);

} // namespace korvel::wire

/*
 * Builds two-way translations once per protocol version, for node ids, command sets and each set's
 * command ids, and answers the public lookups from them. Each Translation fills a vector indexed
 * by logical id, first from the table's explicit pairs and then from its run, and derives the
 * vector indexed by wire value from it. Logical-to-wire lookups give 255 for an unknown node or
 * set and -1 for an unknown command id, while every wire-to-logical lookup gives -1.
 */
#include "korvel/protocol/wire_tables.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "korvel/protocol/wire_table_data.h"

namespace korvel {
namespace {

// What wireNode and wireCmdSet return for a value with no entry.
constexpr int kUnknownNodeOrSet = 255;
// Marks empty slots in both vectors, and is what a lookup returns for an index outside a vector.
constexpr int kUnknown = -1;

// One table in both directions: dense vectors indexed by logical and by wire value.
class Translation {
public:
    Translation() = default;
    // Pairs are written before the run, so where both name one logical id the run wins: a pair (4,
    // 9) and a run from logical 3 to wire 20 with count 2 leave toWire_[4] at 21.
    explicit Translation(const wire::Table& table) {
        for (const wire::Pair& p : table.pairs)
            setForward(p.logical, p.wire);
        for (uint16_t k = 0; k < table.run.count; ++k)
            setForward(table.run.firstLogical + k, table.run.firstWire + k);
        // Ascending logical order: of two logical ids on one wire value the smaller one stays.
        for (size_t logical = 0; logical < toWire_.size(); ++logical) {
            // A logical id without a wire value adds nothing to the reverse vector, which grows
            // only as far as the largest wire value seen; the gaps stay kUnknown.
            const int wireValue = toWire_[logical];
            if (wireValue == kUnknown) continue;
            if (static_cast<size_t>(wireValue) >= toLogical_.size())
                toLogical_.resize(static_cast<size_t>(wireValue) + 1, kUnknown);
            if (toLogical_[static_cast<size_t>(wireValue)] == kUnknown)
                toLogical_[static_cast<size_t>(wireValue)] = static_cast<int>(logical);
        }
    }

    int toWire(int logical) const { return lookup(toWire_, logical); }
    int toLogical(int wireValue) const { return lookup(toLogical_, wireValue); }

private:
    // Grows the forward vector on demand with kUnknown slots; a later call for the same logical id
    // overwrites the earlier value.
    void setForward(int logical, int wireValue) {
        if (static_cast<size_t>(logical) >= toWire_.size())
            toWire_.resize(static_cast<size_t>(logical) + 1, kUnknown);
        toWire_[static_cast<size_t>(logical)] = wireValue;
    }
    // A negative or out-of-range index gives kUnknown instead of reading outside the vector, so
    // callers may pass any int.
    static int lookup(const std::vector<int>& v, int index) {
        if (index < 0 || static_cast<size_t>(index) >= v.size()) return kUnknown;
        return v[static_cast<size_t>(index)];
    }

    std::vector<int> toWire_;
    std::vector<int> toLogical_;
};

struct VersionTables {
    Translation nodes;
    Translation sets;
    std::vector<Translation> idsByLogicalSet; // sets without a table stay empty

    explicit VersionTables(bool v3) : nodes(wire::nodeTable(v3)), sets(wire::cmdSetTable(v3)) {
        for (const wire::CmdIdTable& t : wire::cmdIdTables(v3)) {
            const auto set = static_cast<size_t>(t.logicalSet);
            // Sets between the old size and this one get a default Translation whose lookups all
            // give kUnknown; a second table for the same set replaces the first.
            idsByLogicalSet.resize(std::max(idsByLogicalSet.size(), set + 1));
            idsByLogicalSet[set] = Translation(t.ids);
        }
    }

    // nullptr only outside the vector; a set inside it that has no table gives an empty
    // Translation instead.
    const Translation* ids(int logicalSet) const {
        if (logicalSet < 0 || static_cast<size_t>(logicalSet) >= idsByLogicalSet.size()) return nullptr;
        return &idsByLogicalSet[static_cast<size_t>(logicalSet)];
    }
};

// Built once on first use; function-local statics make that safe from any thread.
const VersionTables& tables(bool v3) {
    // Each version has its own static, so using one version never builds the other's tables.
    if (v3) {
        static const VersionTables v3Tables(true);
        return v3Tables;
    }
    static const VersionTables v2Tables(false);
    return v2Tables;
}

int orUnknownNodeOrSet(int value) {
    return value == kUnknown ? kUnknownNodeOrSet : value;
}

} // namespace

int wireNode(bool v3, int logicalNode) {
    return orUnknownNodeOrSet(tables(v3).nodes.toWire(logicalNode));
}

int wireCmdSet(bool v3, int logicalSet) {
    return orUnknownNodeOrSet(tables(v3).sets.toWire(logicalSet));
}

// A set with no id table gives kUnknown here, not 255, whether it lies outside the vector or
// inside it.
int wireCmdId(bool v3, int logicalSet, int logicalId) {
    const Translation* ids = tables(v3).ids(logicalSet);
    return ids ? ids->toWire(logicalId) : kUnknown;
}

// No 255 substitution in this direction: an unknown wire value gives kUnknown.
int logicalNode(bool v3, int wireNode) {
    return tables(v3).nodes.toLogical(wireNode);
}

int logicalCmdSet(bool v3, int wireSet) {
    return tables(v3).sets.toLogical(wireSet);
}

int logicalCmdId(bool v3, int logicalSet, int wireId) {
    const Translation* ids = tables(v3).ids(logicalSet);
    return ids ? ids->toLogical(wireId) : kUnknown;
}

} // namespace korvel

/*
 * Tests the tables that map logical node, command-set and command-id numbers to V2 or V3 wire
 * numbers and back again. Forward lookups give 255 for an unknown node or set and -1 for an
 * unknown id, and the inverse lookups give -1. Some V3 wire ids belong to two logical ids, and
 * decoding such a value gives the smaller one.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "korvel/protocol/wire_tables.h"

using namespace korvel;

namespace {
// The first argument of every lookup selects the V3 tables when true and the V2 tables when false.
constexpr bool V2 = false;
constexpr bool V3 = true;
} // namespace

TEST(WireTables, NodesAndSetsToWire) {
    const struct {
        bool v3;
        int logical, node, set;
    } cases[] = {
        {V2, 0, 0, 0},     {V2, 5, 5, 8},     {V2, 6, 6, 13},     {V2, 7, 8, 255},
        {V2, 11, 14, 255}, {V2, 12, 15, 255}, {V2, 13, 255, 255}, {V2, -1, 255, 255},
        {V3, 1, 2, 2},     {V3, 6, 12, 1},    {V3, 11, 10, 9},    {V3, 12, 1, 14},
        {V3, 13, 17, 13},  {V3, 14, 20, 255}, {V3, 20, 18, 255},  {V3, 21, 255, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.v3 ? "V3 " : "V2 ") << c.logical);
        EXPECT_EQ(wireNode(c.v3, c.logical), c.node);
        EXPECT_EQ(wireCmdSet(c.v3, c.logical), c.set);
    }
}

TEST(WireTables, CommandIdsToWire) {
    const struct {
        bool v3;
        int set, id, wire;
    } cases[] = {
        {V2, 1, 0, 461},  {V2, 1, 4, 466},  {V2, 1, 5, -1},    {V2, 2, 1, -1},   {V2, 2, 5, 35},
        {V2, 3, 85, 238}, {V2, 3, 95, -1},  {V2, 4, 0, -1},    {V2, 5, 11, 107}, {V2, 6, 0, -1},
        {V3, 1, 0, 681},  {V3, 1, 79, 177}, {V3, 1, 125, 188}, {V3, 1, 126, -1}, {V3, 2, 3, 6},
        {V3, 3, 8, 412},  {V3, 3, 9, -1},   {V3, 3, 18, -1},   {V3, 3, 27, 33},  {V3, 3, 28, 304},
        {V3, 3, 40, 316}, {V3, 3, 47, 323}, {V3, 3, 48, 237},  {V3, 3, 95, 25},  {V3, 3, 96, 239},
        {V3, 4, 0, -1},   {V3, 5, 8, 2},    {V3, 6, 6, 39},    {V3, 11, 1, 103}, {V3, 12, 6, 80},
        {V3, 13, 22, 6},  {V3, 13, 23, -1}, {V3, 14, 0, -1},   {V3, -1, 0, -1},  {V3, 1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.v3 ? "V3" : "V2") << " set " << c.set << " id " << c.id);
        EXPECT_EQ(wireCmdId(c.v3, c.set, c.id), c.wire);
    }
}

TEST(WireTables, InverseLookups) {
    EXPECT_EQ(logicalNode(V3, 10), 11);
    EXPECT_EQ(logicalNode(V3, 12), 6);
    EXPECT_EQ(logicalNode(V3, 21), -1);
    EXPECT_EQ(logicalNode(V2, 14), 11);
    EXPECT_EQ(logicalNode(V2, 7), -1);
    EXPECT_EQ(logicalCmdSet(V3, 4), 3);
    EXPECT_EQ(logicalCmdSet(V3, 12), -1);
    EXPECT_EQ(logicalCmdSet(V2, 13), 6);
    EXPECT_EQ(logicalCmdSet(V2, 5), -1);
    EXPECT_EQ(logicalCmdId(V3, 3, 304), 28);
    EXPECT_EQ(logicalCmdId(V3, 3, 323), 47);
    EXPECT_EQ(logicalCmdId(V3, 3, 324), -1);
    EXPECT_EQ(logicalCmdId(V2, 3, 238), 85);
    EXPECT_EQ(logicalCmdId(V3, 4, 238), -1); // keyed by the logical set: logical set 4 has no table
    EXPECT_EQ(logicalCmdId(V3, 3, -5), -1);
}

TEST(WireTables, SharedWireValuesDecodeToTheSmallerLogicalId) {
    const struct {
        int set, wire, logical;
    } cases[] = {{1, 215, 4}, {1, 216, 3}, {1, 643, 2}, {3, 201, 17}, {3, 238, 84}};
    for (const auto& c : cases)
        EXPECT_EQ(logicalCmdId(V3, c.set, c.wire), c.logical) << "set " << c.set << " wire " << c.wire;
}

// For each table, tries logical ids 0 to 1023, counts those that have a wire value, and checks
// that each one decodes back to itself. Larger-id partners of shared values are skipped, since
// they decode to the smaller id.
TEST(WireTables, TablesHaveTheirSizesAndOnlyTheKnownCollisions) {
    // The larger-id partner of every wire value two logical ids share.
    const std::set<std::pair<int, int>> shadowed = {{1, 88}, {1, 89}, {1, 110}, {3, 76}, {3, 85}};
    const struct {
        bool v3;
        int set, entries;
    } tables[] = {{V2, 1, 5},  {V2, 2, 5},  {V2, 3, 13}, {V2, 5, 12}, {V3, 1, 126}, {V3, 2, 4},
                  {V3, 3, 92}, {V3, 5, 12}, {V3, 6, 7},  {V3, 11, 2}, {V3, 12, 7},  {V3, 13, 23}};
    for (const auto& t : tables) {
        SCOPED_TRACE(testing::Message() << (t.v3 ? "V3" : "V2") << " set " << t.set);
        int entries = 0;
        for (int id = 0; id < 1024; ++id) {
            const int wire = wireCmdId(t.v3, t.set, id);
            if (wire < 0) continue;
            ++entries;
            // V2 entries are never skipped, so every V2 entry must decode back to its own logical
            // id.
            if (!t.v3 || !shadowed.count({t.set, id})) {
                EXPECT_EQ(logicalCmdId(t.v3, t.set, wire), id);
            }
        }
        EXPECT_EQ(entries, t.entries);
    }
}

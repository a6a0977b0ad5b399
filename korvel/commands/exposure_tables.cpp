#include "korvel/commands/exposure_tables.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

namespace korvel {
namespace {

struct Pair {
    int key;   // code or application value
    int value; // denominator, exposure step or wire value; the table is sorted by it
};

// Exposure time 1/N s per shutter code. Code 12 does not exist.
constexpr std::array<Pair, 34> kShutter{{
    {10, 1},    {11, 2},    {13, 3},    {14, 4},    {15, 5},    {16, 6},    {17, 8},    {18, 10},  {19, 13},
    {20, 16},   {21, 20},   {22, 25},   {23, 31},   {24, 42},   {25, 50},   {26, 63},   {27, 83},  {28, 100},
    {29, 125},  {30, 167},  {31, 200},  {32, 250},  {33, 330},  {34, 400},  {35, 500},  {36, 667}, {37, 800},
    {38, 1000}, {39, 1250}, {40, 1600}, {41, 2000}, {42, 2500}, {43, 3300}, {44, 4000},
}};

// Standard exposure control value (log2 seconds) per shutter code.
constexpr std::array<Pair, 13> kExposureStep{{
    {10, -13},
    {11, -12},
    {15, -11},
    {18, -10},
    {21, -9},
    {23, -8},
    {26, -7},
    {29, -6},
    {32, -5},
    {35, -4},
    {39, -3},
    {42, -2},
    {45, -1},
}};

// Application EV value per wire EV value.
constexpr std::array<Pair, 20> kEvBias{{
    {-1, 0},  {9, 1},  {10, 2}, {11, 3}, {12, 4}, {13, 5}, {14, 6}, {15, 7}, {16, 8}, {17, 9},
    {18, 10}, {8, 17}, {7, 18}, {6, 19}, {5, 20}, {4, 21}, {3, 22}, {2, 23}, {1, 24}, {0, 25},
}};

static_assert(std::is_sorted(kShutter.begin(), kShutter.end(),
                             [](Pair a, Pair b) { return a.value < b.value; }));
static_assert(std::is_sorted(kExposureStep.begin(), kExposureStep.end(),
                             [](Pair a, Pair b) { return a.value < b.value; }));
static_assert(std::is_sorted(kEvBias.begin(), kEvBias.end(),
                             [](Pair a, Pair b) { return a.value < b.value; }));

int valueForKey(std::span<const Pair> table, int key) {
    const auto it = std::find_if(table.begin(), table.end(), [key](Pair p) { return p.key == key; });
    return it != table.end() ? it->value : table.front().value;
}

// Binary search over the sorted values; a tie goes to the smaller value.
const Pair& nearestByValue(std::span<const Pair> table, int value) {
    const auto it =
        std::lower_bound(table.begin(), table.end(), value, [](Pair p, int v) { return p.value < v; });
    if (it == table.begin()) return *it;
    if (it == table.end()) return table.back();
    const auto below = std::prev(it);
    return (static_cast<long long>(value) - below->value) <= (static_cast<long long>(it->value) - value)
               ? *below
               : *it;
}

} // namespace

int shutterDenominatorForCode(int code) {
    return valueForKey(kShutter, code);
}
int shutterCodeNearestDenominator(int denominator) {
    return nearestByValue(kShutter, denominator).key;
}

int exposureStepForCode(int code) {
    return valueForKey(kExposureStep, code);
}
int exposureCodeNearestStep(int usbValue) {
    return nearestByValue(kExposureStep, usbValue).key;
}

int evBiasWireForApp(int app) {
    return valueForKey(kEvBias, app);
}
int evBiasAppForWire(int wire) {
    return nearestByValue(kEvBias, wire).key;
}

} // namespace korvel

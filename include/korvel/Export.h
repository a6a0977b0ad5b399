#pragma once
// Symbols of the public API are exported from libkorvel.so; everything else stays hidden.
#if defined(_WIN32)
#if defined(KORVEL_BUILDING)
#define KORVEL_EXPORT __declspec(dllexport)
#else
#define KORVEL_EXPORT __declspec(dllimport)
#endif
#else
#define KORVEL_EXPORT __attribute__((visibility("default")))
#endif

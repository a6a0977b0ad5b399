#pragma once
// The camera's exposure conversions: shutter codes to exposure times (as the denominator N of 1/N second), to
// the standard exposure control's log2-seconds steps, and the EV-bias numbering between application and wire.
// Built once, sorted, read-only.

namespace korvel {

// Shutter denominator of the code; the first pair's (1) when the table has no such code.
int shutterDenominatorForCode(int code);
// Code of the pair whose denominator is nearest (on a tie, the smaller denominator); an exact match wins.
int shutterCodeNearestDenominator(int denominator);

// Standard exposure value of the code; the first pair's (-13) when the table has no such code.
int exposureStepForCode(int code);
// Code of the pair whose exposure value is nearest (on a tie, the smaller value); an exact match wins.
int exposureCodeNearestStep(int usbValue);

// Wire value of the first pair whose application value equals `app` (the first pair's when none does).
int evBiasWireForApp(int app);
// Application value of the pair whose wire value is nearest (on a tie, the smaller wire value).
int evBiasAppForWire(int wire);

} // namespace korvel

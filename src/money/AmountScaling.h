#pragma once
// How valueToAmount turns a double into 1/10000 rouble without losing a bit.
// Kept apart so that the integer-only form can be checked against the
// extended-precision one on machines that have both.

#include "money/Money.h"

namespace money_detail {

// value * 10000 computed exactly in integers and rounded to the nearest Amount,
// ties to even; throws InvalidOperationError outside the Amount range or for NaN/inf.
Amount scaleToAmountExactly(double value);

} // namespace money_detail

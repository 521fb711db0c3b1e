#pragma once
// The fill of a progress bar while a run goes through a range of index
// positions: the exports, the overview, the label run and the batch's
// printing show it the same way.

// (position − from + 1) × 100 / (to − from + 1), rounded to the nearest whole
// number (an exact half to the even one), at most 100; 0 when it cannot be computed.
int ProgressPercent(int position, int from, int to);

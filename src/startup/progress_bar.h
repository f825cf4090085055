#pragma once
// The text-mode bar of the precalculation: "zingos inflation [" and ten dots, filled mark by mark;
// from mark 11 on each mark pushes the closing bracket one column to the right.

// Writes the empty bar at the cursor (row 3, after the machine line) and puts the cursor on the
// first dot.
void BeginProgressBar();
// The next of the 17 marks.
void ProgressMark();
// Ends the bar's line.
void EndProgressBar();

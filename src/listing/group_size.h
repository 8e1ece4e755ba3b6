// The size of the groups and of the teams, as the user answers "Number of players in each group? ".
#pragma once

#include <optional>

namespace korvala {

struct Program;

// The size an answer stands for (the nearest whole number, halves to even), or nothing when that is not
// from 2 to playerCount / 2. No answer, however large, overflows: a size that cannot be valid is simply
// an invalid answer, so a typing slip never ends the program.
std::optional<int> GroupSizeFrom(float answer, int playerCount);
// After an empty line, asks the question until the answer is a valid size, with the refusal
// "Invalid Answer" and then the beep after each other answer; the size goes to program.groupSize.
void AskGroupSize(Program& program);

}  // namespace korvala

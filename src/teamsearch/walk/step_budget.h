// The steps of the fast walk's long steps (the search of a refuted subtree, the replay, the exact
// ending search), their budget, and the looks for a stop between them.
#pragma once

#include <cstdint>
#include <functional>

namespace korvala {

struct StepBudget {
  // A long step asks whether the user wants the walk stopped every so many steps (about a millisecond).
  static constexpr uint64_t STOP_LOOK_STEPS = 16384;
  const std::function<bool()>* stopAsked = nullptr;  // none: never stopped
  bool stopped = false;  // asked to stop: every long step gives up until the walk comes back to its caller
  uint64_t count = 0;    // steps of the search or replay in progress
  uint64_t budget = 0;   // past this many it gives up
  uint64_t nextLook = STOP_LOOK_STEPS;
  uint64_t exactSinceLook = 0;  // steps of exact ending searches since their last look
};

// A search or replay of at most budget steps begins.
inline void StartSteps(StepBudget& steps, uint64_t budget) {
  steps.count = 0;
  steps.budget = budget;
  steps.nextLook = StepBudget::STOP_LOOK_STEPS;
}

// Whether the user wants the walk stopped (stopAsked said so, now or before in this call of the walk).
inline bool StopWanted(StepBudget& steps) {
  if (!steps.stopped && steps.stopAsked != nullptr && (*steps.stopAsked)()) steps.stopped = true;
  return steps.stopped;
}

// Whether the search or replay in progress has spent its budget or is to stop; every STOP_LOOK_STEPS
// steps it also asks whether the user wants the walk stopped.
inline bool OutOfSteps(StepBudget& steps) {
  if (steps.count >= steps.nextLook) {
    steps.nextLook = steps.count + StepBudget::STOP_LOOK_STEPS;
    StopWanted(steps);
  }
  return steps.count > steps.budget || steps.stopped;
}

}  // namespace korvala

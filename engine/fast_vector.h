#pragma once
// The instruction sets the vector steps were compiled for (fast_vector.cpp), for
// fast_column.cpp to choose from.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fast_column.h"
#include "engine/picture.h"

namespace engine {

struct FastVariant {
  int64_t target;  // Highway's bit for the instruction set
  void (*columns)(const Picture& pic, const float* xs, int columns, int16_t* counts, FastStats& stats);
  std::vector<FastStepLane> (*step)(const Picture& pic, const std::vector<FastStepStart>& starts);
  size_t (*bare)(const Picture& pic, long laneSteps);
};

// Best first; the last is the build's own baseline, which every processor that runs
// the binary has.
extern const FastVariant kFastVariants[];
extern const size_t kFastVariantCount;

}  // namespace engine

// Watches a picture's area on the X display and prints each new capture
// stamp as it shows, for a driver that runs a whole program:
//   bench_screen_stamps X Y WIDTH HEIGHT SOURCE_WIDTH SOURCE_HEIGHT SECONDS
// One line per sighting: "seen <stamp> <at> <number>" (microseconds of the
// steady clock kept to 32 bits, as the phone stamps them; the number -1 when
// its row did not check out); at the end "polls <count> <p50> <p99> <max>
// <rejected>": the gaps between looks at the screen in microseconds (the
// reader's own error) and the stamps that checked out but lay in the future
// or over ten seconds back (a clock that differs from the phone's).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "CaptureStamp.h"
#include "ScreenStampReader.h"

namespace {

// Anything over ten seconds is a misread that passed the check bits.
constexpr uint32_t kMisread = 10'000'000u;

uint32_t percentile(std::vector<uint32_t>& values, double fraction) {
  if (values.empty()) return 0;
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<ptrdiff_t>(index), values.end());
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT SOURCE_WIDTH SOURCE_HEIGHT SECONDS\n", argv[0]);
    return 2;
  }
  int numbers[6];
  for (int i = 0; i < 6; ++i) numbers[i] = std::atoi(argv[1 + i]);
  const double seconds = std::atof(argv[7]);
  if (numbers[2] < 1 || numbers[3] < 1 || numbers[4] < 1 || numbers[5] < 1 || seconds <= 0) {
    std::fprintf(stderr, "the area, the source size and the seconds must be positive\n");
    return 2;
  }
  ScreenStampReader reader;
  if (!reader.ok()) {
    std::fprintf(stderr, "the X server's pixels could not be read (DISPLAY?)\n");
    return 1;
  }
  std::vector<uint32_t> gaps;
  gaps.reserve(static_cast<size_t>(seconds * 4000));
  const uint32_t end = CaptureStamp::now() + static_cast<uint32_t>(seconds * 1e6);
  uint32_t last = 0;
  long rejected = 0;
  uint32_t lookedAt = CaptureStamp::now();
  while (static_cast<int32_t>(end - lookedAt) > 0) {
    const auto marks = reader.readMarks(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]);
    const uint32_t at = CaptureStamp::now();
    gaps.push_back(at - lookedAt);
    lookedAt = at;
    if (marks && marks->micros != last && at - marks->micros >= kMisread) {
      ++rejected;
      last = marks->micros;
    } else if (marks && marks->micros != last) {
      last = marks->micros;
      std::printf("seen %u %u %d\n", marks->micros, at, marks->number ? static_cast<int>(*marks->number) : -1);
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const size_t count = gaps.size();
  const uint32_t p50 = percentile(gaps, 0.5);
  const uint32_t p99 = percentile(gaps, 0.99);
  const uint32_t max = percentile(gaps, 1.0);
  std::printf("polls %zu %u %u %u %ld\n", count, p50, p99, max, rejected);
  return 0;
}

#pragma once
// Game time (scaled; a time scale of 0 pauses it), unscaled time, frame time and the fixed step.
// Time is kept in double: float accumulation made a 2 s wait land a frame late.
#include <cstdint>

namespace engine {

class game_clock {
public:
  static constexpr double fixed_delta = 0.02;
  // Comparisons of accumulated time allow this much rounding.
  static constexpr double epsilon = 1e-9;

  double time() const { return time_; }
  double unscaled_time() const { return unscaled_time_; }
  double delta() const { return delta_; }
  double unscaled_delta() const { return unscaled_delta_; }
  double time_scale() const { return time_scale_; }
  uint64_t frame() const { return frame_; }

  // Negative scales are treated as 0.
  void set_time_scale(double s) { time_scale_ = s > 0 ? s : 0; }

  void begin_frame(double unscaled_dt) {
    ++frame_;
    unscaled_delta_ = unscaled_dt;
    unscaled_time_ += unscaled_dt;
    delta_ = unscaled_dt * time_scale_;
    time_ += delta_;
  }

  bool reached(double due) const { return time_ + epsilon >= due; }
  bool reached_unscaled(double due) const { return unscaled_time_ + epsilon >= due; }

private:
  double time_ = 0;
  double unscaled_time_ = 0;
  double delta_ = 0;
  double unscaled_delta_ = 0;
  double time_scale_ = 1;
  uint64_t frame_ = 0;
};

}  // namespace engine

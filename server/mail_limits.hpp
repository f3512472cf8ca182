#pragma once
// How often a code mail may go out. The settings read it and the storage enforces it, so the
// defaults below are the only ones.
#include <cstdint>

namespace separ::server {

struct mail_limits {
  int64_t address_gap_seconds = 25;  // at most one mail per address within this time
  int64_t address_per_hour = 5;
  int64_t ip_per_hour = 30;
};

}  // namespace separ::server

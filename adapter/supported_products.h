// The boards the station program supports, by product index 0..5. Index 5 is the newer chip and
// differs in several places (country-region codes, rate tables, first-run region).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace adapter {

struct SupportedProduct {
  const char* description;      // as the driver reports it, matched byte for byte
  const char* driverFile;       // station driver on the NT family
  const char* olderDriverFile;  // driver on the older platform
  const char* hardwareId;
  const char* model;
};

inline constexpr int kProductCount = 6;
inline constexpr int kNewerChipProduct = 5;

// The row of `product`, or nullptr outside 0..5.
const SupportedProduct* SupportedProducts(int product);
// The first product index whose description equals `description` exactly, starting at `from`.
std::optional<int> FindProductByDescription(std::string_view description, int from = 0);

}  // namespace adapter

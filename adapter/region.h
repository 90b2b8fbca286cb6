// Country regions: the codes the pages show and the numbers the driver stores, per product.
//
//   page code  name         products 0-4  product 5
//   0          "USA"        0             0
//   12         "Canada"     1             (not offered)
//   7          "Worldwide"  2             1
//   2          "SPAIN"      3             2
//   3          "FRANCE"     4             3
//   15         "Japan 1"    5             4
//   16         "Japan"      6             5
//   9          "Israel"     7             6
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace adapter {

// The region an adapter gets on its first run.
inline constexpr uint32_t kRegionWorldwide = 7;

// The page code of a driver number for a product: driver number 7 is "Israel" for every product;
// nullopt for 8 or more (the caller keeps its value).
std::optional<uint32_t> RegionPageCode(uint32_t product, uint32_t driverNumber);
// The driver number of a page code; a code not in the product's table is sent unchanged.
uint32_t RegionDriverNumber(uint32_t product, uint32_t pageCode);
// The page codes a product offers, in the order the pages list them.
std::vector<uint32_t> RegionChoices(uint32_t product);
// The shown name of a page code ("USA" ...), or nullptr.
const char* RegionName(uint32_t pageCode);

}  // namespace adapter

/*
 * Translates country regions between the page codes the pages show and the numbers the driver
 * stores. One table serves both directions, and the column used depends on whether the product is
 * the newer chip.
 */
#include "adapter/region.h"

#include "adapter/supported_products.h"

namespace adapter {
namespace {

struct Row {
  uint32_t page;
  const char* name;
  int older;  // products 0-4
  int newer;  // product 5; -1 when not offered
};

constexpr Row kRegions[] = {
    {0, "USA", 0, 0},    {12, "Canada", 1, -1}, {7, "Worldwide", 2, 1}, {2, "SPAIN", 3, 2},
    {3, "FRANCE", 4, 3}, {15, "Japan 1", 5, 4}, {16, "Japan", 6, 5},    {9, "Israel", 7, 6},
};

int DriverColumn(const Row& r, uint32_t product) {
  return product == kNewerChipProduct ? r.newer : r.older;
}

}  // namespace

std::optional<uint32_t> RegionPageCode(uint32_t product, uint32_t driverNumber) {
  // Driver number 7 answers 9 before the table is searched, whichever column the product uses.
  if (driverNumber == 7) return 9;
  for (const Row& r : kRegions) {
    if (DriverColumn(r, product) == static_cast<int>(driverNumber)) return r.page;
  }
  return std::nullopt;
}

uint32_t RegionDriverNumber(uint32_t product, uint32_t pageCode) {
  for (const Row& r : kRegions) {
    if (r.page == pageCode && DriverColumn(r, product) >= 0) {
      return static_cast<uint32_t>(DriverColumn(r, product));
    }
  }
  // A page code with no usable row is sent unchanged. For example, Canada (12) has column -1 for
  // product 5, so 12 itself is returned.
  return pageCode;
}

std::vector<uint32_t> RegionChoices(uint32_t product) {
  if (product == kNewerChipProduct) return {0, 7, 2, 3, 15, 16, 9};
  return {0, 12, 7, 2, 3, 15, 16, 9};
}

const char* RegionName(uint32_t pageCode) {
  for (const Row& r : kRegions) {
    if (r.page == pageCode) return r.name;
  }
  return nullptr;
}

}  // namespace adapter

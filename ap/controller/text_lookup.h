// The language file's lookup as the controller's texts take it.
#pragma once

#include <functional>
#include <string>

#include "common/text.h"

namespace ap::controller {

// The language file's lookup (common::Text): the text of `key`, or `def` when it is missing.
using TextLookup = std::function<std::string(const std::string& key, const std::string& def)>;
using common::FillText;

}  // namespace ap::controller

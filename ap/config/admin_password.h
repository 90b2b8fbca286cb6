// The administration site's current password, which the web server checks. The profile's
// password setter replaces it; the web server installs the sink when it starts.
#pragma once

#include <string_view>

namespace ap {

class AdminPasswordSink {
 public:
  virtual ~AdminPasswordSink() = default;
  // Takes a new password; the sink keeps its own copy.
  virtual void ReplaceCurrentPassword(std::string_view password) = 0;
};

// Installs the sink (not owned; nullptr removes it).
void SetAdminPasswordSink(AdminPasswordSink* sink);
// Hands the password to the installed sink, if any.
void ReplaceAdminPassword(std::string_view password);

}  // namespace ap

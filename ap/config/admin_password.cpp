/*
 * Keeps one process-wide sink pointer behind a mutex; installing and forwarding share the lock, so
 * once SetAdminPasswordSink returns, no forwarding call still uses the old sink.
 */
#include "ap/config/admin_password.h"

#include <mutex>

namespace ap {
namespace {

std::mutex g_mutex;
AdminPasswordSink* g_sink = nullptr;

}  // namespace

void SetAdminPasswordSink(AdminPasswordSink* sink) {
  std::lock_guard lock(g_mutex);
  g_sink = sink;
}

void ReplaceAdminPassword(std::string_view password) {
  std::lock_guard lock(g_mutex);
  if (g_sink) g_sink->ReplaceCurrentPassword(password);
}

}  // namespace ap

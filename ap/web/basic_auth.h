// HTTP Basic authentication of the administration site: one user, "ruvok", and the access-point
// profile's administrator password.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ap::web {

inline constexpr std::string_view kAdminUser = "ruvok";
inline constexpr std::string_view kDefaultAdminPassword = "ruvok";
// The most decoded credential bytes accepted ("user:password").
inline constexpr size_t kMaxCredentialBytes = 500;

// Base64 as browsers send it in credentials: the standard alphabet only (A-Z, a-z, 0-9, '+',
// '/'); every other byte ('=', blanks, bytes above 127) is skipped; four characters give three
// bytes, a trailing two or three give one or two. nullopt when the result would exceed maxBytes.
std::optional<std::string> DecodeBase64Lenient(std::string_view text, size_t maxBytes);

// The Basic check of one request's "Authorization" value against `password`: an empty password
// lets everything through; otherwise the value must start with "Basic " (case-sensitive), decode
// to at most kMaxCredentialBytes, contain a colon, and name kAdminUser and `password` exactly
// (lengths and bytes compared in constant time).
bool CheckBasic(std::string_view credential, std::string_view password);

}  // namespace ap::web

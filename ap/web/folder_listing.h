// The page that answers a folder without a default document when listings are allowed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ap::web {

// The listing of `folder`: a title with "http://" + host + the requested URL, one line per
// entry (hidden entries left out, names in byte order) with its last-write time, size and a
// link, and a link to the parent folder unless `folderUrl` is "/". `folderUrl` is the folder's
// normalised URL ("/" or "/a/b"). Names and URLs are HTML-escaped, links percent-encoded.
std::string FolderListing(const std::filesystem::path& folder, std::string_view host,
                          std::string_view requestUrl, std::string_view folderUrl, bool showIcons);

}  // namespace ap::web

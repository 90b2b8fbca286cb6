/*
 * Builds the HTML page that lists a folder's entries: a title from the host and requested URL, a
 * preformatted table with one line per entry, then a parent-folder link and a closing note.
 * ReadEntries reads the folder once and sorts the entries by name. FolderListing then formats each
 * entry's date, size and name into fixed columns and links it under the folder's encoded URL. No
 * state survives a call, so each call reads the folder again.
 */
#include "ap/web/folder_listing.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "ap/web/http_text.h"
#include "ap/web/resolve.h"
#include "platform/files.h"

namespace ap::web {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBlankIcon =
    "<img src=\"/SvrAdmin/Blank.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>";
constexpr std::string_view kFileIcon =
    "<img src=\"/SvrAdmin/File.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>";
constexpr std::string_view kFolderIcon =
    "<img src=\"/SvrAdmin/Folder.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>";
constexpr std::string_view kPrevIcon =
    "<img src=\"/SvrAdmin/Prev.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>";

// One listed item; size stays 0 for folders and for files whose size could not be read.
struct Entry {
  std::string name;
  bool folder = false;
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since 1970, UTC
};

int64_t UnixSeconds(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

// A failure to open or step the iterator ends the walk and keeps the entries already read. A
// failure on one entry's type, size or time only zeroes that value, and a failed type check lists
// the entry as a file.
std::vector<Entry> ReadEntries(const fs::path& folder) {
  std::vector<Entry> entries;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& item = *it;
    if (platform::IsHiddenName(item.path())) continue;
    Entry e;
    e.name = item.path().filename().native();
    std::error_code ignored;
    e.folder = item.is_directory(ignored);
    if (!e.folder) {
      const uintmax_t size = item.file_size(ignored);
      e.size = ignored ? 0 : static_cast<uint64_t>(size);
    }
    const fs::file_time_type t = item.last_write_time(ignored);
    e.mtime = ignored ? 0 : UnixSeconds(t);
    entries.push_back(std::move(e));
  }
  // std::string's operator< compares bytes, so names come out in byte order and "B" sorts before
  // "a".
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// Every result shows eight columns once the entities render. Sizes of 2^32 bytes or more show as
// "> 4GB" and those below 1024 as "< 1K". Other sizes show whole kilobytes rounded down: 5000
// bytes gives 5000 / 1024 = 4, printed as "      4K". Below 2^32 the quotient stays under 4194304,
// so it fits an int.
std::string SizeColumn(const Entry& e) {
  if (e.folder) return "  Folder";
  if (e.size >> 32) return "   &gt; 4GB";
  if (e.size < 1024) return "    &lt; 1K";
  char text[32];
  std::snprintf(text, sizeof text, "%7dK", static_cast<int>(e.size / 1024));
  return text;
}

std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string FolderListing(const fs::path& folder, std::string_view host,
                          std::string_view requestUrl, std::string_view folderUrl, bool showIcons) {
  const bool root = folderUrl == "/";
  std::string html = "<html><h1>http://" + HtmlEscape(host) + HtmlEscape(requestUrl) + "</h1><p>\n";
  if (root) {
    html +=
        "The URL specified is a folder that does not contain a default document or application. "
        "The following is a listing of what documents and subfolders it does have; please select "
        "one:<p>\n";
  }
  html += "<pre> Last Modified       Size ";
  if (showIcons) html += kBlankIcon;
  html += "Name\n<hr>\n";

  // The root passes an empty path rather than "/", so the "/" appended here is not doubled. A
  // folder such as "/a/b" gets its encoded path followed by one "/".
  const std::string linkBase = EncodeUrlPath(root ? "" : folderUrl) + "/";
  const std::vector<Entry> entries = ReadEntries(folder);
  for (const Entry& e : entries) {
    html += ' ';
    // The date is padded to 15 columns so the size column lines up even when ListingDate returns
    // shorter text.
    html += PadRight(ListingDate(e.mtime), 15);
    html += ' ';
    html += SizeColumn(e);
    html += " <a href=\"";
    html += linkBase + EncodeUrlPath(e.name);
    html += "\">";
    if (showIcons) html += e.folder ? kFolderIcon : kFileIcon;
    // A width of 1 pads only an empty name, so the anchor always has some text.
    html += PadRight(HtmlEscape(e.name), 1);
    html += "</a>\n";
  }
  // An unreadable folder also lands here, since ReadEntries returns no entries for it.
  if (entries.empty()) html += "<strong>empty</strong>\n";
  html += "</pre>\n";
  if (!root) {
    html += "<hr><h3><a href=\".\">";
    if (showIcons) html += kPrevIcon;
    html += " Parent Folder</a></h3>\n";
  }
  html +=
      "<hr><em>Do your part to beautify the web! Turn <strong>off</strong> link "
      "underlining!</em>\n";
  html += "\r\n";
  return html;
}

}  // namespace ap::web

/*
 * Turns a request URL into a place below the web root and decides how it is answered. Resolve
 * splits and normalises the URL, then stats ever shorter prefixes until one exists; the cut tail
 * becomes path info. It follows symbolic links with weakly_canonical and checks the result with
 * Within, so `root` must already be canonical for that prefix test to hold. A folder goes to
 * ResolveFolder, which redirects to a default document or program or asks for a listing. Anything
 * else goes to ResolveFile, which sorts pages, plain files and refusals using ExtensionOf and
 * IsAssetExtension.
 */
#include "ap/web/resolve.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <vector>

#include "common/bytes.h"
#include "common/text.h"
#include "platform/files.h"

namespace ap::web {

namespace fs = std::filesystem;

namespace {

// Tried in this order in a folder; the second list is answered with a "?" after the name.
constexpr std::array<std::string_view, 4> kDefaultDocuments = {"default.html", "default.htm",
                                                               "index.html", "index.htm"};
// The first name that exists wins, and every default document is tried before any program.
constexpr std::array<std::string_view, 2> kDefaultPrograms = {"default.exe", "default.bat"};

// Compares the path strings byte by byte, not by component, so the byte after the root must be
// '/'. With root "/srv/www", "/srv/www/a" is inside but "/srv/www2" is not. A root ending in '/',
// such as "/", takes any path that starts with it.
bool Within(const fs::path& root, const fs::path& p) {
  const std::string& r = root.native();
  const std::string& s = p.native();
  if (s.size() < r.size() || s.compare(0, r.size(), r) != 0) return false;
  if (s.size() == r.size()) return true;
  return r.ends_with('/') || s[r.size()] == '/';
}

// The error_code overload turns a failed stat into "not a regular file" rather than an exception,
// and status follows links.
bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(p, ec));
}

// Splits at '/' and '\' and applies "." and ".."; false when ".." climbs above the first segment.
bool Normalise(std::string_view url, std::vector<std::string_view>* segments) {
  // `start <= url.size()` runs once more after the last separator, so the final segment is read; a
  // trailing slash gives an empty segment, which is skipped. "/a/./b/../c" gives [a, c], while
  // "/../x" fails. The segments are views into `url`.
  size_t start = 0;
  while (start <= url.size()) {
    size_t end = url.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = url.size();
    std::string_view seg = url.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (segments->empty()) return false;
      segments->pop_back();
      continue;
    }
    segments->push_back(seg);
  }
  return true;
}

// Each segment gets a leading '/', so an empty range gives "". For [a, b, c] from 1 to 3 the
// result is "/b/c".
std::string JoinUrl(const std::vector<std::string_view>& segments, size_t from, size_t to) {
  std::string url;
  for (size_t i = from; i < to; ++i) {
    url += '/';
    url += segments[i];
  }
  return url;
}

fs::path JoinPath(const fs::path& root, const std::vector<std::string_view>& segments, size_t from,
                  size_t to) {
  fs::path p = root;
  for (size_t i = from; i < to; ++i) p /= fs::path(std::string(segments[i]));
  return p;
}

bool EqualsAnyNoCase(std::string_view ext, std::initializer_list<std::string_view> list) {
  for (std::string_view e : list)
    if (common::EqualNoCase(ext, e)) return true;
  return false;
}

void ResolveFolder(Resolution* r) {
  // The root becomes "" so the joined URL is "/index.htm" and not "//index.htm"; "/sub" gives
  // "/sub/index.htm".
  const std::string folderUrl = r->relativeUrl == "/" ? "" : r->relativeUrl;
  for (std::string_view name : kDefaultDocuments) {
    if (IsRegularFile(r->openPath / name)) {
      r->outcome = ResolveOutcome::Redirect;
      r->redirectPath = EncodeUrlPath(folderUrl + "/" + std::string(name));
      return;
    }
  }
  for (std::string_view name : kDefaultPrograms) {
    if (IsRegularFile(r->openPath / name)) {
      r->outcome = ResolveOutcome::Redirect;
      // The "?" is added after encoding so it stays a real query mark.
      r->redirectPath = EncodeUrlPath(folderUrl + "/" + std::string(name)) + "?";
      return;
    }
  }
  r->outcome = ResolveOutcome::Folder;
}

// The extension is taken from the name as requested, not from a link's target.
void ResolveFile(Resolution* r) {
  const std::string_view ext = ExtensionOf(r->localPath.native());
  if (ext == "asp") r->page = true;  // case-sensitive, as the page flag always was
  // Path info is accepted only on a page. "/a.htm/x" is NotFound, but "/a.asp/x" goes on as a
  // page.
  if (!r->pathInfo.empty() && !r->page) {
    r->outcome = ResolveOutcome::NotFound;
    return;
  }
  // Lower-case "asp" already set the flag, so this test also matches "ASP" when the request
  // brought the flag itself. Without it, "/a.ASP" is served as a plain File.
  if (r->page) {
    if (common::EqualNoCase(ext, "asp")) {
      r->outcome = ResolveOutcome::Page;
    } else if (EqualsAnyNoCase(ext, {"dll", "exe", "bat"})) {
      // Programs and libraries have no meaning on this server.
      r->outcome = ResolveOutcome::NotFound;
    } else {
      r->outcome = ResolveOutcome::BadRequest;
    }
    return;
  }
  r->outcome = ResolveOutcome::File;
  // A symbolic link is judged by what it leads to as well: "a.css" leading to a page or a
  // settings file is no asset.
  r->staticAsset = IsAssetExtension(ext) && IsAssetExtension(ExtensionOf(r->openPath.native()));
}

}  // namespace

Resolution Resolve(const fs::path& root, std::string_view url, bool page) {
  Resolution r;
  r.page = page;
  std::vector<std::string_view> segments;
  if (!Normalise(url, &segments)) {
    r.outcome = ResolveOutcome::BadRequest;
    return r;
  }

  // The longest existing prefix; the rest is path info. Its status (links followed) is kept:
  // it also tells a folder from a file below, so each step costs one stat.
  size_t found = segments.size();
  // The loop starts from the full path and drops one segment per step, one stat each, down to the
  // root itself (found == 0). A failed stat counts as not existing, because `ec` is never read.
  fs::path local = JoinPath(root, segments, 0, found);
  std::error_code ec;
  fs::file_status status = fs::status(local, ec);
  while (found > 0 && !fs::exists(status)) {
    --found;
    local = local.parent_path();
    status = fs::status(local, ec);
  }
  // Reached only when even the root does not exist.
  if (!fs::exists(status)) {
    r.outcome = ResolveOutcome::NotFound;
    return r;
  }
  fs::path canon = fs::weakly_canonical(local, ec);
  if (ec) {
    r.outcome = ResolveOutcome::NotFound;
    return r;
  }
  // This test runs on the name after links are followed, so a link inside the root that leads out
  // of it gives BadRequest.
  if (!Within(root, canon)) {
    r.outcome = ResolveOutcome::BadRequest;
    return r;
  }

  r.localPath = local;
  r.openPath = canon;
  r.relativeUrl = found == 0 ? "/" : JoinUrl(segments, 0, found);
  // A hidden folder hides what it holds too (".git/config").
  r.hidden =
      std::any_of(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(found),
                  [](std::string_view seg) { return platform::IsHiddenName(std::string(seg)); });
  // For "/cgi/a.asp/x/y" where a.asp exists, found is 2, pathInfo is "/x/y" and translatedPath is
  // root/x/y.
  if (found < segments.size()) {
    r.pathInfo = JoinUrl(segments, found, segments.size());
    r.translatedPath = JoinPath(root, segments, found, segments.size());
  }

  if (fs::is_directory(status)) {
    if (!r.pathInfo.empty()) {
      r.outcome = ResolveOutcome::NotFound;  // a missing item in an existing folder
      return r;
    }
    ResolveFolder(&r);
    return r;
  }
  ResolveFile(&r);
  return r;
}

bool IsAssetExtension(std::string_view ext) {
  return EqualsAnyNoCase(ext, {"gif", "jpg", "css", "js"});
}

std::string EncodeUrlPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // The byte is taken as unsigned so bytes above 127 fail the ranges and are escaped. For
    // example "é" in UTF-8 becomes "%C3%A9".
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                      b == '-' || b == '.' || b == '_' || b == '~' || b == '/';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += common::HexEncode(std::span<const uint8_t>(&b, 1), /*upper=*/true);
    }
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each character is replaced on its own, so an '&' that comes from an entity is never escaped
  // twice.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string_view ExtensionOf(std::string_view name) {
  // Leading folders are stripped first, so a dot in a folder name is ignored: "a.d/file" gives "".
  // "x.tar.gz" gives "gz", ".htaccess" gives "htaccess", and "name." gives "".
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace ap::web

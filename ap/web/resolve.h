// Mapping a request's URL to a file or folder of the web root.
//
// The URL ('\' counts as '/') is normalised segment by segment ("." and empty segments dropped,
// ".." taking one back); climbing above the root is a bad request. The result is then checked
// again after symbolic links are followed, so a link inside the root cannot lead out of it.
// A missing path is shortened from the end until an existing file is found: the cut tail is the
// path info, which only a page may carry.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ap::web {

enum class ResolveOutcome {
  File,        // a static file: the file answer
  Folder,      // a folder with no default document: the listing (or 403)
  Redirect,    // a folder with a default document: "302 Redirection" to redirectPath
  Page,        // a page target (.asp): the page hand-off
  BadRequest,  // 400: out of the root, or a page flag on a file that is no page
  NotFound,    // 404: missing, path info on a non-page, or a page target with no meaning here
};

struct Resolution {
  ResolveOutcome outcome = ResolveOutcome::NotFound;
  std::filesystem::path localPath;       // the file or folder as named below the root
  std::filesystem::path openPath;        // the same with symbolic links followed (what is opened)
  std::string pathInfo;                  // "/a/b": the URL tail beyond an existing file
  std::filesystem::path translatedPath;  // the path info's place below the root
  std::string relativeUrl;               // "/sub/file.htm": the normalised URL of localPath
  std::string redirectPath;              // Redirect: the default document's URL, percent-encoded
  bool page = false;                     // the page flag after resolving
  bool hidden = false;                   // the item's name, or a folder's on the way, is hidden
  // A static .gif/.jpg/.css/.js file itself (no path info, no page, and a link only to such a
  // file): served without credentials.
  bool staticAsset = false;
};

// `root` must be absolute and have its symbolic links resolved (weakly_canonical). `page` is the
// page flag the request brings (a query string or POST).
Resolution Resolve(const std::filesystem::path& root, std::string_view url, bool page);

// Percent-encodes a URL path for links and Location headers: letters, digits and "-._~/" stay,
// every other byte becomes "%XX" (a space "%20"), so the result is also safe in an HTML
// attribute.
std::string EncodeUrlPath(std::string_view path);

// '&', '<', '>', '"' and '\'' as entities, for names and URLs written into HTML.
std::string HtmlEscape(std::string_view text);

// The text after the last '.' of the last segment of `name` ("" when there is none).
std::string_view ExtensionOf(std::string_view name);

// "gif", "jpg", "css" or "js" in any case: the images, style sheets and scripts pages pull in.
bool IsAssetExtension(std::string_view ext);

}  // namespace ap::web

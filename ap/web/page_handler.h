// The page hand-off's far end: a page request (a query string, an .asp target or a POST) is run
// on the user-interface thread by a PageHandler, which applies the form and writes the answer
// page into the request's output file. The server then reads the page's header block from that
// file (lines up to the first empty line: "Status: ..." sets the status line, "Location: ..."
// makes it a redirection, other "name: value" lines are copied) and sends the rest as the body.
//
// A handler may also claim URLs that no file of the web root stands behind (Claims, matched
// before the URL is resolved):
//   Form       a form URL whose answer is another page of the root: handed off as a page, with
//              the URL's own place in the root as the request's local path;
//   Generated  a resource made for each request (the site's QR code picture): after the same
//              hand-off, Generate gives its type and bytes, which are sent as they are (never
//              scanned for tags, never cached by the browser). GET and HEAD only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ap/web/request.h"
#include "platform/files.h"

namespace ap::web {

struct GeneratedAnswer {
  int status = 200;         // 200, or a status answered with no body (503: not available now)
  std::string contentType;  // of a 200 answer ("image/png")
  std::vector<uint8_t> body;
};

class PageHandler {
 public:
  enum class Claim { None, Form, Generated };

  virtual ~PageHandler() = default;
  // Writes the answer page for `request` into `output` (positioned at its start). False when no
  // page could be made (the server answers 500).
  virtual bool HandlePage(const CRequest& request, platform::ScratchFile& output) = 0;
  // How the handler answers `url` (percent-decoded, without its query string) whatever the web
  // root holds; None leaves it to the root.
  virtual Claim Claims(std::string_view /*url*/) const { return Claim::None; }
  // The answer of a URL claimed as Generated.
  virtual GeneratedAnswer Generate(const CRequest& /*request*/) { return {404, {}, {}}; }
};

// Until the form handlers are installed: answers a page request with its target file as it is
// (request.localPath), copied byte for byte.
class FilePageHandler final : public PageHandler {
 public:
  bool HandlePage(const CRequest& request, platform::ScratchFile& output) override;
};

}  // namespace ap::web

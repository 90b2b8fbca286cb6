// The page hand-off's far end: a page request (a query string, an .asp target or a POST) is run
// on the user-interface thread by a PageHandler, which applies the form and writes the answer
// page into the request's output file. The server then reads the page's header block from that
// file (lines up to the first empty line: "Status: ..." sets the status line, "Location: ..."
// makes it a redirection, other "name: value" lines are copied) and sends the rest as the body.
#pragma once

#include <filesystem>

#include "ap/web/request.h"
#include "platform/files.h"

namespace ap::web {

class PageHandler {
 public:
  virtual ~PageHandler() = default;
  // Writes the answer page for `request` into `output` (positioned at its start). False when no
  // page could be made (the server answers 500).
  virtual bool HandlePage(const CRequest& request, platform::ScratchFile& output) = 0;
};

// Until the form handlers are installed: answers a page request with its target file as it is
// (request.localPath), copied byte for byte.
class FilePageHandler final : public PageHandler {
 public:
  bool HandlePage(const CRequest& request, platform::ScratchFile& output) override;
};

}  // namespace ap::web

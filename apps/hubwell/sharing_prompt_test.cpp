// The headless IP Sharing prompt: one line naming the selected connection, and the default
// answer (OK with a selected row, which saves the record; Cancel without one, which saves
// nothing).
#include "apps/hubwell/sharing_prompt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ap/sharing/ip_sharing_dialog.h"
#include "ap/sharing/testing/sharing_fixture.h"
#include "apps/hubwell/prompt_testing.h"
#include "common/ics_config.h"
#include "platform/registry.h"

namespace hubwell {
namespace {

using testing::Contents;

class HeadlessSharingPromptTest : public ap::testing::SharingFixture {
 protected:
  // The record as a case wants it before the prompt: written, or no value at all.
  static void SetRecord(const std::optional<common::IcsConfig>& record) {
    // With a record, the case starts from exactly that record; without one, the stored value is
    // deleted so that ReadIcsConfig finds nothing.
    if (record) {
      ASSERT_TRUE(common::WriteIcsConfig(*record));
      return;
    }
    // The key may not exist yet, so deletion is tried only when it opens; the assertion below
    // checks the outcome either way.
    platform::RegKey key;
    if (platform::RegOpenKey(platform::RegRoot::CurrentUser, common::kIcsConfigKey, &key) ==
        platform::RegResult::Ok) {
      platform::RegDeleteValue(key, common::kIcsConfigValue);
    }
    ASSERT_EQ(common::ReadIcsConfig(), std::nullopt);
  }
};

TEST_F(HeadlessSharingPromptTest, PrintsTheChoiceAndTakesTheDefaultAnswer) {
  const auto board =
      ap::testing::Connection("{B}", "802.11g PCI Wireless Network Adapter", "Wireless");
  struct Case {
    const char* name;
    std::vector<platform::NetConnection> connections;
    std::optional<common::IcsConfig> saved;  // the record before the prompt
    std::string line;
    bool ok;
    std::optional<common::IcsConfig> after;  // the record after it
  };
  // Each case gives the connections offered and the record before and after. The Dial-up case
  // keeps the saved first field at 1 while OK turns the second from 0 to 1. The Office case shows
  // the CR LF pair printed as a single bar. The last case shows that Cancel leaves the old record
  // as it was.
  const Case cases[] = {
      {"the first row when nothing was saved",
       {ap::testing::Connection("{W1}", "Wired Adapter", "Local Area Connection"),
        ap::testing::Connection("{W2}", "Wired Adapter #2", "Local Area Connection 2"), board},
       std::nullopt,
       "dialog: IP Sharing: Local Area Connection\n",
       true,
       common::IcsConfig{0, 1, "Wired Adapter", "{W1}"}},
      {"the saved public connection, keeping don't ask",
       {ap::testing::Connection("{W1}", "Wired Adapter", "Local Area Connection"),
        ap::testing::Connection("{W2}", "Modem", "Dial-up"), board},
       common::IcsConfig{1, 0, "Modem", "{W2}"},
       "dialog: IP Sharing: Dial-up\n",
       true,
       common::IcsConfig{1, 1, "Modem", "{W2}"}},
      {"a name on two lines stays one line",
       {ap::testing::Connection("{W1}", "Wired Adapter", "Office\r\nUplink")},
       std::nullopt,
       "dialog: IP Sharing: Office|Uplink\n",
       true,
       common::IcsConfig{0, 1, "Wired Adapter", "{W1}"}},
      {"no connection to share: Cancel, nothing saved",
       {board},
       common::IcsConfig{0, 1, "Gone", "{G}"},
       "dialog: IP Sharing: (none)\n",
       false,
       common::IcsConfig{0, 1, "Gone", "{G}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's backend supplies the rows the model lists, so it is set before the model below
    // is built.
    backend_.SetConnections(c.connections);
    SetRecord(c.saved);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // A fresh model and prompt for each case, so no selection or closed state carries over from
    // the case before.
    ap::IpSharingDialog model(testing::BuiltInText);
    QtSharingPrompt prompt(/*headless=*/true, out);
    EXPECT_EQ(prompt.Run(model), c.ok);
    // Contents rewinds the temporary file and reads it through, so it has to run before fclose.
    EXPECT_EQ(Contents(out), c.line);
    std::fclose(out);
    // Both answers close the model: Ok when a row was selected, Cancel when none was.
    EXPECT_TRUE(model.Closed());
    EXPECT_EQ(common::ReadIcsConfig(), c.after);
    // A choice exists exactly when the answer was OK.
    EXPECT_EQ(model.Chosen().has_value(), c.ok);
  }
}

}  // namespace
}  // namespace hubwell

// The bridge's two INF files as a machine has them (the simulator seeds the same ids).
#pragma once

namespace ap::testing {

// CRLF-ended text whose [MSFT] line names the component id ms_bridge under class NetTrans. The %…%
// keys expand from the [Strings] section.
inline constexpr const char* kProtocolInfText =
    "; netbrdgs.inf -- MAC bridge protocol\r\n"
    "[Version]\r\n"
    "Signature   = \"$Windows NT$\"\r\n"
    "Class       = NetTrans\r\n"
    "ClassGUID   = {4d36e975-e325-11ce-bfc1-08002be10318}\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Msft% = MSFT\r\n"
    "\r\n"
    "[MSFT]\r\n"
    "%BridgeProtocol.Desc% = BridgeProtocol.ndi, ms_bridge\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Msft = \"Microsoft\"\r\n"
    "BridgeProtocol.Desc = \"MAC Bridge Protocol\"\r\n";

// Same layout as the protocol text, but with class Net and component id ms_bridgemp, so the two
// installs can be told apart by content.
inline constexpr const char* kMiniportInfText =
    "; netbrdgm.inf -- MAC bridge miniport\r\n"
    "[Version]\r\n"
    "Signature   = \"$Windows NT$\"\r\n"
    "Class       = Net\r\n"
    "ClassGUID   = {4d36e972-e325-11ce-bfc1-08002be10318}\r\n"
    "\r\n"
    "[Manufacturer]\r\n"
    "%Msft% = MSFT\r\n"
    "\r\n"
    "[MSFT]\r\n"
    "%BridgeMiniport.Desc% = BridgeMiniport.ndi, ms_bridgemp\r\n"
    "\r\n"
    "[Strings]\r\n"
    "Msft = \"Microsoft\"\r\n"
    "BridgeMiniport.Desc = \"MAC Bridge Miniport\"\r\n";

}  // namespace ap::testing

// Linkwell_Auth: the stand-in for the external authentication service. It creates the shared
// mapping and the START, STOP and EXIT events, and on START reads the block linkwell wrote and
// runs the exchange with the simulated network: a real WPA 4-way handshake for WPA-PSK, the
// network's authentication server for the 802.1X kinds. It writes the status byte, has the board
// open the port on success and posts its status commands to linkwell's tray window.
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/bytes.h"
#include "common/secret.h"
#include "platform/cli_text.h"
#include "platform/kernel_objects.h"
#include "platform/machine.h"
#include "platform/trace.h"
#include "platform/window_channel.h"
#include "sim/client.h"
#include "sim/eapol.h"
#include "sim/protocol.h"
#include "station/auth/auth_link.h"
#include "station/auth/auth_service_block.h"
#include "station/connection/hmac.h"
#include "station/connection/wpa_crypto.h"

namespace {

using nlohmann::json;
using station::auth::AuthServiceBlock;

constexpr const char* kUsage =
    "usage: Linkwell_Auth [--machine DIR]\n"
    "The stand-in authentication service of linkwell: serves WPA-PSK handshakes and 802.1X\n"
    "authentication against the simulated networks until linkwell sets its EXIT event.\n";

using sim::eapol::Ptk;
// Replies are read without trusting their types: json::value throws on a field of another type.
using sim::wire::Field;
// How long the service waits for the board to associate after a WPA-PSK hand-over.
constexpr auto kAssociationWait = std::chrono::seconds(20);
// How often it asks while it waits.
constexpr auto kAssociationPoll = std::chrono::milliseconds(100);

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

class Service {
 public:
  bool Create() {
    using platform::KernelResult;
    if (platform::CreateFileMapping(station::auth::kAuthMappingName, station::auth::kAuthBlockSize,
                                    &mapping_) != KernelResult::Ok) {
      std::fprintf(stderr, "Linkwell_Auth: already running, or the mapping cannot be made\n");
      return false;
    }
    view_ = platform::MapViewOfFile(mapping_, station::auth::kAuthBlockSize);
    return view_.WritableBytes().size() == station::auth::kAuthBlockSize &&
           platform::CreateEvent(false, false, station::auth::kAuthStartEventName, &start_) ==
               KernelResult::Ok &&
           platform::CreateEvent(false, false, station::auth::kAuthStopEventName, &stop_) ==
               KernelResult::Ok &&
           platform::CreateEvent(false, false, station::auth::kAuthExitEventName, &exit_) ==
               KernelResult::Ok;
  }

  void Run() {
    while (!g_stop) {
      if (exit_.Wait(0) == platform::WaitResult::Signaled) return;
      // A removed machine root takes its linkwell with it; this service goes too.
      if (!platform::MachineRootPresent()) {
        std::fprintf(stderr, "Linkwell_Auth: the machine root %s is gone; ending\n",
                     platform::MachineRoot().c_str());
        return;
      }
      stop_.Wait(0);  // a STOP between exchanges has nothing to end
      if (start_.Wait(50) != platform::WaitResult::Signaled) continue;
      auto block = AuthServiceBlock::Decode(view_.Bytes());
      if (!block) continue;
      platform::PostCommand(station::auth::kTrayWindowTitle, station::auth::kAuthCommandStarted);
      Outcome outcome = Exchange(*block);
      common::Wipe(&block->psk);
      common::Wipe(&block->password);
      if (outcome == Outcome::Interrupted) continue;
      // A START that came meanwhile has a new block: the failure belongs to the old one.
      const bool superseded = start_.IsSet();
      if (outcome == Outcome::Failure && !superseded) {
        station::auth::WriteFailure(view_.WritableBytes(), failureKind_, failureReason_);
      }
      SetStatus(outcome == Outcome::Success ? station::auth::kAuthStatusSuccess
                                            : station::auth::kAuthStatusFailed);
      if (outcome == Outcome::Success) {
        platform::PostCommand(station::auth::kTrayWindowTitle, station::auth::kAuthCommandDone);
      } else if (!superseded) {
        platform::PostCommand(station::auth::kTrayWindowTitle, station::auth::kAuthCommandFailed);
      }
    }
  }

 private:
  enum class Outcome { Success, Failure, Interrupted };

  // A failure, and why (kept for the block when the exchange ends).
  Outcome Failed(station::auth::AuthFailureKind kind, std::string reason = {}) {
    failureKind_ = kind;
    failureReason_ = std::move(reason);
    return Outcome::Failure;
  }

  void SetStatus(uint8_t status) { view_.WritableBytes()[station::auth::kStatusAt] = status; }

  // EXIT (left set for the main loop), a signal or the machine root going away end any exchange.
  bool Ending() const { return g_stop || exit_.IsSet() || !platform::MachineRootPresent(); }

  // STOP reports a lost link. linkwell's monitor sets it when a poll tick finds the link gone,
  // and that tick runs beside the connect worker: the STOP for the link a pass has just dropped
  // may come after the pass handed the next network over and its START began this exchange.
  // So a STOP alone never ends an exchange. Before the exchange's link is up it can only concern
  // an earlier link, and the wait goes on (a new START ends it); once the link is up the network
  // checks every step against the link the exchange began on, and a step it refuses after a
  // STOP means that link went: nothing to report.
  Outcome Refused() {
    const bool stopped = stop_.Wait(0) == platform::WaitResult::Signaled;
    return stopped || Ending() ? Outcome::Interrupted : Outcome::Failure;
  }

  // The adapter number from the block: the driver key's "\NNNN\Linkage", or the number itself.
  static int BoardNumber(const std::string& adapterKey) {
    std::string key = adapterKey;
    const std::string linkage = "\\Linkage";
    if (key.size() > linkage.size() && key.ends_with(linkage))
      key.resize(key.size() - linkage.size());
    size_t slash = key.rfind('\\');
    std::string number = slash == std::string::npos ? key : key.substr(slash + 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(number);
  }

  static bool Call(const json& request, json* reply) {
    return sim::SimClient::Instance().Call(request, reply);
  }

  // Retries `request` until the board is associated with the network and it answers: nothing
  // then. Otherwise how the exchange ends: interrupted by the next hand-over's START (left set for
  // the main loop) or by the service ending, failed when the wait runs out.
  std::optional<Outcome> CallWhenAssociated(const json& request, json* reply) {
    auto until = std::chrono::steady_clock::now() + kAssociationWait;
    while (std::chrono::steady_clock::now() < until) {
      if (Call(request, reply)) return std::nullopt;
      if (Ending() || start_.IsSet()) return Outcome::Interrupted;
      if (stop_.Wait(0) == platform::WaitResult::Signaled) {
        platform::Trace("Linkwell_Auth: STOP before the association: an earlier link's\n");
      }
      std::this_thread::sleep_for(kAssociationPoll);
    }
    return Outcome::Failure;
  }

  Outcome Exchange(const AuthServiceBlock& block) {
    failureKind_ = station::auth::AuthFailureKind::Other;
    failureReason_.clear();
    const int board = BoardNumber(block.adapterKey);
    if (board < 0) return Outcome::Failure;
    Outcome outcome = block.authKind == station::auth::kAuthKindWpaPsk ? Handshake(block, board)
                                                                       : Eap(block, board);
    return Ending() ? Outcome::Interrupted : outcome;
  }

  // The supplicant's side of the 4-way handshake, with linkwell's own PRF and HMACs.
  Outcome Handshake(const AuthServiceBlock& block, int board) {
    json reply;
    if (auto ended = CallWhenAssociated({{"op", "hsBegin"}, {"board", board}}, &reply)) {
      return *ended;
    }
    const auto message1 = common::HexDecode(Field(reply, "message", std::string()));
    const auto aaBytes = common::HexDecode(Field(reply, "aa", std::string()));
    const auto spaBytes = common::HexDecode(Field(reply, "spa", std::string()));
    sim::eapol::Addr aa{}, spa{};
    if (!message1 || !aaBytes || !spaBytes || aaBytes->size() != aa.size() ||
        spaBytes->size() != spa.size()) {
      return Outcome::Failure;
    }
    auto frame1 = sim::eapol::Decode(*message1);
    if (!frame1) return Outcome::Failure;
    const uint16_t keyVersion = frame1->keyInfo & sim::eapol::kInfoVersionMask;
    const bool ccmp = keyVersion == sim::eapol::kKeyVersionHmacSha1;

    sim::eapol::Pmk pmk{};
    common::WipeOnExit wipePmk(pmk.data(), pmk.size());
    if (!MasterKey(block, &pmk)) return Outcome::Failure;

    std::copy(aaBytes->begin(), aaBytes->end(), aa.begin());
    std::copy(spaBytes->begin(), spaBytes->end(), spa.begin());
    sim::eapol::Nonce snonce{};
    RAND_bytes(snonce.data(), static_cast<int>(snonce.size()));
    static constexpr char kLabel[] = "Pairwise key expansion";
    auto data = sim::eapol::PairwiseKeyData(aa, spa, frame1->nonce, snonce);
    Ptk ptk{};
    common::WipeOnExit wipePtk(ptk.data(), ptk.size());
    if (!station::crypto::Prf(pmk, common::AsBytes(std::string_view(kLabel, sizeof(kLabel) - 1)),
                              data, ptk)) {
      return Outcome::Failure;
    }

    sim::eapol::Frame frame2;
    frame2.rsn = frame1->rsn;
    frame2.keyInfo =
        static_cast<uint16_t>(keyVersion | sim::eapol::kInfoPairwise | sim::eapol::kInfoMic);
    frame2.replay = frame1->replay;
    frame2.nonce = snonce;
    std::vector<uint8_t> message2 = sim::eapol::Encode(frame2);
    Sign(ptk, ccmp, message2);
    if (!Call({{"op", "hsMsg2"}, {"board", board}, {"message", common::HexEncode(message2)}},
              &reply)) {
      return Refused();
    }
    // The network found message 2's MIC wrong: it does not hold our key.
    if (!Field(reply, "accepted", false)) return Failed(station::auth::AuthFailureKind::Handshake);
    const auto message3 = common::HexDecode(Field(reply, "message", std::string()));
    if (!message3 || message3->size() < sim::eapol::kFrameFixedSize ||
        MicFor(ptk, ccmp, *message3) != sim::eapol::MicOf(*message3)) {
      return Failed(station::auth::AuthFailureKind::Handshake);  // nor we the network's
    }
    auto frame3 = sim::eapol::Decode(*message3);
    if (!frame3) return Outcome::Failure;
    sim::eapol::Frame frame4;
    frame4.rsn = frame1->rsn;
    frame4.keyInfo =
        static_cast<uint16_t>(keyVersion | sim::eapol::kInfoPairwise | sim::eapol::kInfoMic |
                              (frame1->rsn ? sim::eapol::kInfoSecure : 0));
    frame4.replay = frame3->replay;
    std::vector<uint8_t> message4 = sim::eapol::Encode(frame4);
    Sign(ptk, ccmp, message4);
    return Call({{"op", "hsMsg4"}, {"board", board}, {"message", common::HexEncode(message4)}},
                &reply)
               ? Outcome::Success
               : Refused();
  }

  // The pairwise master key: the one linkwell handed over, or the hash of its pass phrase.
  static bool MasterKey(const AuthServiceBlock& block, sim::eapol::Pmk* pmk) {
    if (block.pskLength == station::auth::kPskIsMasterKey) {
      if (block.psk.size() != pmk->size()) return false;
      std::copy(block.psk.begin(), block.psk.end(), pmk->begin());
      return true;
    }
    const common::SecretString phrase(
        std::string_view(reinterpret_cast<const char*>(block.psk.data()), block.psk.size()));
    auto hash = station::crypto::PasswordHash(
        phrase.view(), std::span(block.ssid.data(), common::CText(block.ssid).size()));
    if (!hash) return false;
    std::copy_n(hash->begin(), pmk->size(), pmk->begin());
    common::Wipe(&*hash);
    return true;
  }

  static sim::eapol::KeyMic MicFor(const Ptk& ptk, bool ccmp, std::span<const uint8_t> frame) {
    std::vector<uint8_t> zeroed(frame.begin(), frame.end());
    sim::eapol::PutMic({}, zeroed);
    sim::eapol::KeyMic mic;
    std::span<const uint8_t> kck(ptk.data(), sim::eapol::kKckSize);
    if (ccmp) {
      auto digest = station::crypto::HmacSha1(kck, zeroed);
      if (digest) std::copy_n(digest->begin(), mic.bytes.size(), mic.bytes.begin());
    } else {
      auto digest = station::crypto::HmacMd5(kck, zeroed);
      if (digest) std::copy_n(digest->begin(), mic.bytes.size(), mic.bytes.begin());
    }
    return mic;
  }

  static void Sign(const Ptk& ptk, bool ccmp, std::vector<uint8_t>& frame) {
    sim::eapol::PutMic(MicFor(ptk, ccmp, frame), frame);
  }

  Outcome Eap(const AuthServiceBlock& block, int board) {
    json reply;
    json request = {{"op", "eapAuth"},
                    {"board", board},
                    {"eapType", block.eapType},
                    {"identity", block.userName},
                    {"password", block.password},
                    {"certSubject", block.issuedTo},
                    {"certSerial", common::HexEncode(block.serial)}};
    const std::optional<Outcome> ended = CallWhenAssociated(request, &reply);
    common::Wipe(&request["password"].get_ref<std::string&>());
    if (ended) return *ended;
    if (!Field(reply, "accepted", false)) {
      return Failed(station::auth::AuthFailureKind::Rejected,
                    Field(reply, "reason", std::string()));
    }
    if (block.validateServer &&
        !ServerTrusted(Field(reply, "serverChain", std::string()), block.caFilePath)) {
      return Failed(station::auth::AuthFailureKind::CertificateUntrusted);
    }
    return Call({{"op", "authorize"}, {"board", board}, {"yes", true}}, &reply) ? Outcome::Success
                                                                                : Refused();
  }

  // Validates the server's chain (server certificate, then intermediates) against the
  // trusted-authority file. A CA in the file may anchor the chain on its own, so a file of
  // intermediates only (when they are allowed) still trusts their servers.
  static bool ServerTrusted(const std::string& chainPem, const std::string& caFile) {
    std::unique_ptr<BIO, decltype(&BIO_free)> in(
        BIO_new_mem_buf(chainPem.data(), static_cast<int>(chainPem.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> server(
        PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), X509_free);
    if (!server) return false;
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> untrusted(
        sk_X509_new_null(), [](STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); });
    while (X509* extra = PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr)) {
      sk_X509_push(untrusted.get(), extra);
    }
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(),
                                                                  X509_STORE_free);
    if (caFile.empty() || X509_STORE_load_file(store.get(), caFile.c_str()) != 1) return false;
    X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                        X509_STORE_CTX_free);
    if (X509_STORE_CTX_init(ctx.get(), store.get(), server.get(), untrusted.get()) != 1) {
      return false;
    }
    return X509_verify_cert(ctx.get()) == 1;
  }

  platform::FileMapping mapping_;
  platform::MappedView view_;
  platform::NamedEvent start_, stop_, exit_;
  station::auth::AuthFailureKind failureKind_ = station::auth::AuthFailureKind::Other;
  std::string failureReason_;
};

}  // namespace

int main(int argc, char** argv) {
  bool machineGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    std::string error;
    if (a == "--machine") {
      if (i + 1 >= argc || !*argv[i + 1]) {
        std::fprintf(stderr, "Linkwell_Auth: --machine needs a folder (see --help)\n");
        return 2;
      }
      if (!platform::UseExistingMachineRoot(argv[++i], &error)) {
        std::fprintf(stderr, "Linkwell_Auth: %s\n",
                     platform::PrintableArgument(error, 4096).c_str());
        return 2;
      }
      machineGiven = true;
    } else {
      std::fprintf(stderr, "Linkwell_Auth: unknown argument %s (see --help)\n",
                   platform::PrintableArgument(a).c_str());
      return 2;
    }
  }
  if (std::string error; !machineGiven && !platform::CheckEnvironmentMachineRoot(&error)) {
    std::fprintf(stderr, "Linkwell_Auth: %s\n", error.c_str());
    return 2;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // A daemon or a linkwell that went away is an error on its socket, not the end of the service.
  signal(SIGPIPE, SIG_IGN);
  Service service;
  if (!service.Create()) return 1;
  service.Run();
  return 0;
}

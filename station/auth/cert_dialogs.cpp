/*
 * Builds the data behind the certificate picker and the EAP properties dialog, and copies the
 * user's choice back into an AuthProfile. The picker takes its rows from ClientCertificateRows and
 * its texts from keyed lookups with built-in fallbacks, formats a row for display, and maps a
 * selection index to a row, which ApplyClientCertificate writes into the profile. The properties
 * model lists the system ROOT store and ticks the roots the profile already trusts. ApplyTo then
 * replaces the profile's flags and root list with the dialog's state.
 */
#include "station/auth/cert_dialogs.h"

#include "common/language_file.h"
#include "platform/certstore.h"

namespace station::auth {

CertPickerModel CertPickerModel::Load() {
  CertPickerModel m;
  m.title = common::Text("CERTIFICATE_TITLE", "Certificate");
  m.columns = {common::Text("IDC_STATIC_ISU_TO", "IssueTo"),
               common::Text("IDC_STATIC_ISU_BY", "IssueBy"),
               common::Text("IDC_STATIC_EXP", "ExpireDate"),
               common::Text("IDC_STATIC_SERIAL_NO", "SerialNo")};
  // When no rows come back, storeOpened stays false and rows stays empty.
  if (auto rows = ClientCertificateRows()) {
    m.storeOpened = true;
    m.rows = std::move(*rows);
  }
  return m;
}

std::array<std::string, 4> CertPickerModel::RowTexts(size_t row) const {
  // at() throws std::out_of_range for an index past the end, unlike Choose, which returns nothing.
  const CertPickRow& r = rows.at(row);
  return {r.subject, r.issuer, platform::FormatShortDate(r.expiry), FormatSerial(r.serial)};
}

std::optional<CertPickRow> CertPickerModel::Choose(int selected) const {
  if (selected < 0 || static_cast<size_t>(selected) >= rows.size()) return std::nullopt;
  return rows[static_cast<size_t>(selected)];
}

void ApplyClientCertificate(const CertPickRow& row, AuthProfile* profile) {
  profile->pIssuedTo = row.subject;
  profile->pIssuedBy = row.issuer;
  profile->ExpireOn = row.expiry;
  // The serial's length is one byte in the profile.
  std::vector<uint8_t> serial(row.serial.begin(),
                              row.serial.begin() + std::min<size_t>(row.serial.size(), 255));
  // SnLen therefore always equals pSN's length: a 300-byte serial keeps its first 255 bytes, and
  // SnLen is 255.
  profile->SnLen = static_cast<uint8_t>(serial.size());
  profile->pSN = std::move(serial);
}

EapPropertiesModel EapPropertiesModel::Open(const AuthProfile& profile, int kind) {
  EapPropertiesModel m;
  m.title = "Properties of EAP type";
  m.validateLabel = "Validate Server Certificate";
  m.intermediateLabel = "Allow Intermedia Certification Authorities";
  m.listLabel = "Trusted Root Certification Authorities";
  m.okLabel = "OK";
  m.cancelLabel = "Cancel";
  m.methodLabel = "Select Authentication Method";
  m.methods = {"EAP-MSCHAP v2", "EAP-GTC"};
  m.validate = profile.bValidateSrvCert != 0;
  m.allowIntermediate = true;

  platform::CertStore store;
  // If ROOT cannot be opened, the model returns with its built-in texts and no roots, and none of
  // the lookups below happen.
  if (!platform::CertOpenSystemStore("ROOT", &store)) return m;
  for (const auto& cert : store.Certificates()) {
    if (cert.displayName.empty()) continue;
    RootRow row;
    // Unnamed certificates are not listed, and names are cut to 127 characters, so the comparison
    // below uses the cut name.
    row.root.displayName = cert.displayName.substr(0, 127);
    row.root.serial = cert.serial;
    if (profile.TrustedRoots) {
      for (const TrustedRoot& chosen : *profile.TrustedRoots) {
        // A row is ticked when any of the profile's roots equals it, and a profile with no root
        // list ticks nothing.
        if (chosen == row.root) row.ticked = true;
      }
    }
    m.roots.push_back(std::move(row));
  }
  // Only kind 1 hides the method choice. Kind 2 preselects the first method, and any other kind
  // leaves the selection at -1.
  m.methodVisible = kind != 1;
  if (kind == 2) m.selectedMethod = 0;
  m.title = common::Text("IDD_PROC_PROPERTY", m.title);
  m.validateLabel = common::Text("IDC_CHECK_SRV", m.validateLabel);
  m.intermediateLabel = common::Text("IDC_CHECK_INTER", m.intermediateLabel);
  m.listLabel = common::Text("IDC_STATIC_TRUST", m.listLabel);
  m.okLabel = common::Text("IDOK", m.okLabel);
  m.cancelLabel = common::Text("IDCANCEL", m.cancelLabel);
  m.methodLabel = common::Text("IDC_PEAP_IN_MTH", m.methodLabel);
  return m;
}

void EapPropertiesModel::ApplyTo(AuthProfile* profile) const {
  profile->bValidateSrvCert = validate ? 1 : 0;
  profile->bAllowInterCert = allowIntermediate ? 1 : 0;
  // The root list is rebuilt from the ticked rows alone, so roots not in the store are dropped,
  // and nothing ticked gives an engaged empty list.
  profile->TrustedRoots = std::vector<TrustedRoot>{};
  for (const RootRow& row : roots) {
    if (row.ticked) profile->TrustedRoots->push_back(row.root);
  }
}

}  // namespace station::auth

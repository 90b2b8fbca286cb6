// What the certificate picker and the EAP properties dialog show and do, kept out of their
// widgets: texts, rows, check states and the OK step.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "station/auth/auth_profile.h"
#include "station/auth/trusted_authority.h"

namespace station::auth {

// The certificate picker: the current user's "MY" store in store order.
struct CertPickerModel {
  std::string title;                   // CERTIFICATE_TITLE
  std::array<std::string, 4> columns;  // issued to, issued by, expiry, serial
  bool storeOpened = false;
  std::vector<CertPickRow> rows;

  static CertPickerModel Load();
  // Subject, issuer, short date of the expiry, FormatSerial of the serial.
  std::array<std::string, 4> RowTexts(size_t row) const;
  // The selected row, or none (nothing selected, out of range, or cancelled by the caller).
  std::optional<CertPickRow> Choose(int selected) const;
};

// Copies a chosen client certificate into an authentication profile, as the profile page's
// "Select" button does.
void ApplyClientCertificate(const CertPickRow& row, AuthProfile* profile);

// The EAP properties dialog for TLS (kind 1) or Protected EAP (kind 2).
struct EapPropertiesModel {
  struct RootRow {
    TrustedRoot root;
    bool ticked = false;
  };
  // Texts; the built-in ones when the "ROOT" store cannot be opened.
  std::string title, validateLabel, intermediateLabel, listLabel, okLabel, cancelLabel, methodLabel;
  bool validate = false;
  bool allowIntermediate = true;  // the box always opens checked
  std::vector<RootRow> roots;
  bool methodVisible = true;
  std::vector<std::string> methods;  // inner methods of Protected EAP
  int selectedMethod = -1;

  static EapPropertiesModel Open(const AuthProfile& profile, int kind);
  // The root list is usable only while validation is on.
  bool ListEnabled() const { return validate; }
  // OK: the flags and the ticked roots, in list order, go into the profile.
  void ApplyTo(AuthProfile* profile) const;
};

}  // namespace station::auth

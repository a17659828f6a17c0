// The privacy consent question (dialog 149), asked before support messages
// are switched on: the text on what is sent, "Do not ask again", OK and
// Cancel.
#pragma once

#include <QDialog>

#include "msgdesk/texts/interface_texts.h"

class QCheckBox;

namespace orn::prefs {

// Control ids of dialog 149.
enum PrivacyControl : int { kPrivacyOk = 1, kPrivacyCancel = 2, kDoNotAskAgainBox = 1001, kPrivacyText = 1014 };

class PrivacyDialog : public QDialog {
 public:
  struct Texts {
    QString privacy_text;
    QString caption;
    QString ok;
    QString cancel;
    QString do_not_ask_again;
  };
  PrivacyDialog(const Texts& texts, QWidget* parent);

  // Set by OK when "Do not ask again" was ticked; false at every opening.
  bool do_not_ask_again() const { return do_not_ask_again_; }

 private:
  QCheckBox* do_not_ask_box_ = nullptr;
  bool do_not_ask_again_ = false;
};

// The dialog's texts from the interface texts "privacytext",
// "PrivacyTitle", "OK", "Cancel" and "AskText".
PrivacyDialog::Texts PrivacyTexts(const texts::InterfaceTexts& texts);

// The question as the preferences dialog asks it: true when the user agreed. Agreeing with "Do not ask again" ticked
// stores that choice for this user.
bool AskPrivacyConsent(const texts::InterfaceTexts& texts, QWidget* parent);

}  // namespace orn::prefs

/*
 * Builds the privacy consent dialog from its five texts and runs it. The "Do not ask again" tick
 * is kept only when OK is pressed, and it is stored only after the dialog returns Accepted. A
 * ticked box followed by Cancel therefore leaves nothing behind.
 */
#include "msgdesk/prefs/widgets/privacy_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "msgdesk/prefs/widgets/dialog_support.h"
#include "msgdesk/prefs/privacy_setting.h"

namespace orn::prefs {

PrivacyDialog::PrivacyDialog(const Texts& texts, QWidget* parent) : QDialog(parent) {
  // The object name is the dialog id, which tests use to recognise this window among modal ones.
  setObjectName("149");
  setWindowTitle(texts.caption);

  auto* text = WithId(PlainLabel(texts.privacy_text, this), kPrivacyText);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  do_not_ask_box_ = WithId(new QCheckBox(texts.do_not_ask_again, this), kDoNotAskAgainBox);
  auto* ok = WithId(new QPushButton(texts.ok, this), kPrivacyOk);
  // As the default button, OK is what Return triggers, so Enter on any control agrees (the
  // preferences tests press Return on the check box).
  ok->setDefault(true);
  auto* cancel = WithId(new QPushButton(texts.cancel, this), kPrivacyCancel);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(text, 1);
  top->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(do_not_ask_box_);

  // The tick is read here, not when the box changes, so do_not_ask_again_ stays false on Cancel or
  // on closing the window.
  connect(ok, &QPushButton::clicked, this, [this] {
    do_not_ask_again_ = do_not_ask_box_->isChecked();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ResizeToTemplate(this, 321, 91);
}

PrivacyDialog::Texts PrivacyTexts(const texts::InterfaceTexts& texts) {
  return {UiText(texts, "privacytext"), UiText(texts, "PrivacyTitle"), UiText(texts, "OK"), UiText(texts, "Cancel"),
          UiText(texts, "AskText")};
}

bool AskPrivacyConsent(const texts::InterfaceTexts& texts, QWidget* parent) {
  PrivacyDialog dialog(PrivacyTexts(texts), parent);
  // Anything but OK, including closing the window, counts as refusal and stores nothing.
  if (dialog.exec() != QDialog::Accepted) return false;
  if (dialog.do_not_ask_again()) StoreDoNotAskAgain();
  return true;
}

}  // namespace orn::prefs

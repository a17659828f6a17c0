/*
 * Builds the alert dialog's texts from the app's resource texts and acts on the dialog's buttons.
 * Initialised stores the view and calls OnOk. The first OnOk fills and shows the choice page and
 * sets page_state_ to kPageShown; a later OnOk ends the dialog with kDialogOk. OnOk and OnCancel
 * do nothing while no view is set.
 */
#include "solution/core/alert_dialog_controller.h"

#include "platform/text.h"
#include "solution/core/alert_installer.h"
#include "solution/core/default_browser.h"
#include "solution/core/follow_up.h"
#include "solution/core/solution_app.h"

namespace orn::solution {

std::string DialogFaceName(std::string_view locale_text) {
  // Only the first two characters are compared, lower-cased, so "DE-de" gives Arial. A shorter or
  // empty text matches no entry.
  const std::string language = platform::AsciiLower(locale_text.substr(0, 2));
  for (const char* latin : {"en", "de", "fr", "it", "es", "pt"}) {
    if (language == latin) return "Arial";
  }
  return "Microsoft Sans Serif";
}

AlertDialogTexts AlertDialogController::Texts() const {
  const ResourceTexts& texts = app_.texts();
  AlertDialogTexts result;
  result.face_name = DialogFaceName(texts.locale_text());
  result.caption = texts.Expand("8005");
  result.intro = texts.Expand("8006");
  result.ok_label = texts.Expand("8000");
  result.close_link = platform::AsciiLower(texts.Expand("8010"));
  result.follow_up = texts.Expand("9203");
  result.stop_notifying = texts.Expand("9205");
  return result;
}

void AlertDialogController::Initialised(AlertDialogView& view) {
  view_ = &view;
  OnOk();
  app_.set_dialog_initialised(true);
}

void AlertDialogController::Closed() {
  app_.set_dialog_initialised(false);
  view_ = nullptr;
}

void AlertDialogController::OnOk() {
  if (!view_) return;
  if (page_state_ == kPageShown) {
    view_->EndDialog(kDialogOk);
    return;
  }
  page_index_ = 1;
  ChoicePageTexts page;
  page.alert = app_.texts().Expand("9200", app_.percent_used());
  page.hyperlink_caption = app_.texts().Expand("8302");
  page.hyperlink_target = app_.texts().Expand("8303");
  page_state_ = kPageShown;
  view_->ShowChoicePage(page);
}

void AlertDialogController::OnCancel() {
  if (!view_) return;
  // A result already set to kResultCloseLink is kept; any other result becomes kResultCancelled.
  if (app_.result_code() != kResultCloseLink) app_.set_result_code(kResultCancelled);
  view_->EndDialog(kDialogCancel);
}

void AlertDialogController::OnFollowUp() {
  // On a nonzero result the page state is set to shown, so the OnOk below ends the dialog rather
  // than building the page again. On zero a message is shown and the dialog stays open.
  if (LaunchFollowUpSolution(app_) != 0) {
    page_state_ = kPageShown;
    app_.set_result_code(kResultFollowUpStarted);
    OnOk();
    return;
  }
  app_.ShowComponentMessage("9202", "", 0, app_.texts().Expand("8000"), "", "", "", 0);
}

void AlertDialogController::OnStopNotifying() {
  UninstallAlert(app_);
  OnOk();
}

void AlertDialogController::OnHyperlink() {
  const std::string target = app_.texts().Expand("8303");
  if (!OpenInDefaultBrowser(target)) app_.trace().Log(kTraceInternal, "No browser opened " + target);
}

void AlertDialogController::OnCloseLink() { app_.ReportSolutionError(kResultCloseLink, ""); }

}  // namespace orn::solution

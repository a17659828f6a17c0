// What the alert dialog shows and decides, for the widgets that present it.
// The dialog asks for its texts, reports every choice here, and is told
// through AlertDialogView when to switch pages and when to end.
#pragma once

#include <string>
#include <string_view>

namespace orn::solution {

class SolutionApp;

// Dialog results.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

// Link texts are drawn in this colour.
struct Rgb {
  int red, green, blue;
};
inline constexpr Rgb kLinkColour{0, 102, 153};

// "Arial" for the languages written in its letters, else "Microsoft Sans Serif".
std::string DialogFaceName(std::string_view locale_text);

struct AlertDialogTexts {
  std::string face_name;
  std::string caption;        // "8005"
  std::string intro;          // "8006"
  std::string ok_label;       // "8000"
  std::string close_link;     // "8010", lower-cased
  std::string follow_up;      // button 1002: "9203"
  std::string stop_notifying; // button 1004: "9205"
};

struct ChoicePageTexts {
  std::string alert;             // static 1201: "9200" with the percent used
  std::string hyperlink_caption; // button 1003: "8302"
  std::string hyperlink_target;  // "8303"
};

class AlertDialogView {
 public:
  virtual ~AlertDialogView() = default;
  // Hides the intro text, centres the choice page, shows the OK button and
  // the page with its texts.
  virtual void ShowChoicePage(const ChoicePageTexts& texts) = 0;
  // Ends the modal run with kDialogOk or kDialogCancel.
  virtual void EndDialog(int result) = 0;
};

class AlertDialogController {
 public:
  explicit AlertDialogController(SolutionApp& app) : app_(app) {}

  AlertDialogTexts Texts() const;
  // The end of the dialog's initialisation: switches to the choice page at
  // once and marks the dialog as up, so reported errors close it.
  void Initialised(AlertDialogView& view);
  // The dialog goes away: tells the error reporter it is no longer up.
  void Closed();

  void OnOk();            // button 1 (and the end of other paths)
  void OnCancel();        // Esc, the close box and closing from outside
  void OnFollowUp();      // button 1002
  void OnStopNotifying(); // button 1004
  void OnHyperlink();     // button 1003
  void OnCloseLink();     // the banner's close link

  int page_state() const { return page_state_; }
  int page_index() const { return page_index_; }

 private:
  static constexpr int kPageShown = 5;

  SolutionApp& app_;
  AlertDialogView* view_ = nullptr;
  int page_state_ = 0;
  int page_index_ = 0;
};

}  // namespace orn::solution

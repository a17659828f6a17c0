// The alert dialog shown when the notification cannot reach the Message
// Center: a banner with its close link, the choice page with the alert text
// and three choices, and an OK button. Every choice goes to the
// AlertDialogController; the dialog only presents.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QWidget>

#include "solution/core/alert_dialog_controller.h"
#include "solution/widgets/link_button.h"

namespace orn::solution {

// The banner across the top: bitmap 144 at the left, 145 repeated to the
// right edge, double-buffered; it hosts the close link.
class BannerWindow : public QWidget {
 public:
  BannerWindow(const QString& close_text, QWidget* dialog);
  CloseLink* close_link() const { return close_link_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap left_;
  QPixmap tile_;
  CloseLink* close_link_;
};

// Template 1101: static 1201 and the buttons 1002, 1003 and 1004.
class ChoicePage : public QWidget {
 public:
  ChoicePage(QWidget* dialog, const QFont& template_font, const QFont& link_font, const AlertDialogTexts& texts);
  void Show(const ChoicePageTexts& texts, const QFont& hyperlink_font);

  QLabel* alert_text() const { return alert_text_; }
  LinkButton* follow_up() const { return follow_up_; }
  HyperlinkButton* hyperlink() const { return hyperlink_; }
  LinkButton* stop_notifying() const { return stop_notifying_; }

 private:
  QLabel* alert_text_;
  LinkButton* follow_up_;
  HyperlinkButton* hyperlink_;
  LinkButton* stop_notifying_;
};

class AlertDialog : public QDialog, public AlertDialogView {
 public:
  explicit AlertDialog(AlertDialogController& controller);
  ~AlertDialog() override;

  // The parts, named as in the templates, for the tests.
  LinkButton* ok_button() const { return ok_button_; }
  QLabel* intro() const { return intro_; }
  ChoicePage* choice_page() const { return page_; }
  BannerWindow* banner() const { return banner_; }
  const QString& face_name() const { return face_; }

  void ShowChoicePage(const ChoicePageTexts& texts) override;
  void EndDialog(int result) override;

 protected:
  void reject() override;  // Esc
  void closeEvent(QCloseEvent* event) override;

 private:
  AlertDialogController& controller_;
  QString face_;
  QFont template_font_;
  QFont normal_font_;
  QFont bold_font_;
  LinkButton* ok_button_;
  QLabel* intro_;
  BannerWindow* banner_;
  ChoicePage* page_;
  bool ending_ = false;
};

// Loads a bitmap of the dialogs by its number: from the program's resources,
// else from the file N.png beside the program.
QPixmap DialogBitmap(int number);

}  // namespace orn::solution

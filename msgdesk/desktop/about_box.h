// The about box (dialog 169): the program icon, the version text and OK.
#pragma once

#include <QDialog>

#include <string>

namespace orn::desktop {

class AboutBox : public QDialog {
 public:
  // caption: the "abouttext" text; text: the version line and the notice.
  AboutBox(const std::string& caption, const std::string& text, QWidget* parent);
};

}  // namespace orn::desktop

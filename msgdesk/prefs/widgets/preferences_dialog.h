// The preferences dialog (dialog 130): whether support messages are wanted,
// which kinds and how important, how often to check, the balloon switch, and
// the ways to the other systems, the help and a check now. The decisions are
// the PreferencesModel's; this class binds the controls to it.
#pragma once

#include <QDialog>
#include <map>

#include "msgdesk/prefs/preferences_host.h"
#include "msgdesk/prefs/preferences_model.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace orn::prefs {

class PreferencesDialog : public QDialog {
 public:
  // Opens on the stored opt-in values and the host's state.
  PreferencesDialog(PreferencesHost& host, QWidget* parent);

 private:
  void BuildControls();
  QCheckBox* AddBox(int id, const char* text_name);
  void ShowModel();
  void OnSyncClicked(bool ticked);
  void OnOk();

  PreferencesHost& host_;
  PreferencesModel model_;
  std::map<int, QCheckBox*> boxes_;
  QComboBox* intervals_ = nullptr;
  QPushButton* check_now_ = nullptr;
  QPushButton* advanced_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace orn::prefs

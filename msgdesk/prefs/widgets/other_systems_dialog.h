// The other-systems dialog (dialog 154): machine types of other operating
// systems whose messages are wanted too, shown in a tree by system or by
// machine type, and the hidden language and bypass controls that carry the
// machine settings from open to OK. The decisions are the
// OtherSystemsModel's; this class binds the controls to it.
#pragma once

#include <QDialog>

#include "msgdesk/prefs/other_systems_model.h"
#include "msgdesk/prefs/preferences_host.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace orn::prefs {

class OtherSystemsDialog : public QDialog {
 public:
  // Shows the model (OpenOtherSystems); OK stores it, Cancel nothing.
  OtherSystemsDialog(PreferencesHost& host, OtherSystemsModel model, QWidget* parent);

 private:
  void BuildControls();
  QWidget* BuildHiddenSettings();
  void ShowModel();
  void ShowTree();
  void OnAdd();
  void OnRemove();
  void OnOk();

  PreferencesHost& host_;
  OtherSystemsModel model_;
  QLineEdit* machine_type_ = nullptr;
  QComboBox* os_list_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QCheckBox* language_box_ = nullptr;
  QListWidget* languages_ = nullptr;
  QCheckBox* bypass_box_ = nullptr;
};

}  // namespace orn::prefs

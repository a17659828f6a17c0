/*
 * Builds the preferences dialog around a PreferencesModel opened from the host. Each box click
 * goes to the model, and ShowModel then redraws every box, the list and the buttons from the
 * model's state, so the widgets hold no decisions of their own. The sync box goes through
 * ClickSync, which may open the privacy consent dialog. OK applies the model through the host
 * under a wait cursor, then accepts; Cancel discards the model.
 */
#include "msgdesk/prefs/widgets/preferences_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "msgdesk/prefs/widgets/dialog_support.h"
#include "msgdesk/prefs/widgets/other_systems_dialog.h"
#include "msgdesk/prefs/widgets/privacy_dialog.h"
#include "msgdesk/prefs/preferences_actions.h"

namespace orn::prefs {

PreferencesDialog::PreferencesDialog(PreferencesHost& host, QWidget* parent)
    : QDialog(parent), host_(host), model_(OpenPreferences(host)) {
  // The dialog's own id, like the ids WithId gives the controls.
  setObjectName("130");
  BuildControls();
  ShowModel();
  ResizeToTemplate(this, 396, 247);
}

QCheckBox* PreferencesDialog::AddBox(int id, const char* text_name) {
  QCheckBox* box = WithId(new QCheckBox(UiText(host_.texts(), text_name)), id);
  // ShowModel walks this map, so each box must be registered under its id exactly once.
  boxes_[id] = box;
  // The sync box has its own handler because ticking it may need consent.
  if (id == kSyncBox) {
    connect(box, &QCheckBox::clicked, this, [this](bool ticked) { OnSyncClicked(ticked); });
  } else {
    connect(box, &QCheckBox::clicked, this, [this, id](bool ticked) {
      model_.ClickBox(id, ticked);
      // The whole dialog is redrawn because one box can enable or disable others, as a category
      // box does its row.
      ShowModel();
    });
  }
  return box;
}

void PreferencesDialog::BuildControls() {
  const texts::InterfaceTexts& texts = host_.texts();
  setWindowTitle(UiText(texts, "PrefTitle"));
  const QFont title_font = SectionTitleFont(font());

  // Message types and their importance.
  auto* types = new QGroupBox;
  auto* type_grid = new QGridLayout(types);
  auto* type_label = WithId(PlainLabel(UiText(texts, "MesgType")), kMessageTypeLabel);
  auto* importance_label = WithId(PlainLabel(UiText(texts, "MSGIMP")), kImportanceLabel);
  type_label->setFont(title_font);
  importance_label->setFont(title_font);
  type_grid->addWidget(type_label, 0, 0);
  type_grid->addWidget(importance_label, 0, 1, 1, 3);
  const struct {
    int category;
    const char* category_text;
    std::array<int, 3> importance;  // informational, normal, major
  } rows[] = {{kFixesBox, "Fixes", kFixesImportance}, {kAlertsBox, "Alerts", kAlertsImportance}};
  for (int row = 0; row < 2; ++row) {
    type_grid->addWidget(AddBox(rows[row].category, rows[row].category_text), row + 1, 0);
    type_grid->addWidget(AddBox(rows[row].importance[2], "Major"), row + 1, 1);
    type_grid->addWidget(AddBox(rows[row].importance[1], "Normal"), row + 1, 2);
    type_grid->addWidget(AddBox(rows[row].importance[0], "Informational"), row + 1, 3);
  }
  type_grid->setColumnStretch(0, 1);

  auto* information = WithId(new QGroupBox(UiText(texts, "GETINFO")), kInformationFrame);
  auto* information_layout = new QVBoxLayout(information);
  information_layout->addWidget(AddBox(kHintsBox, "HINTS"));
  information_layout->addWidget(AddBox(kUpgradesBox, "UPGRADES"));
  information_layout->addWidget(AddBox(kNewInfoBox, "NEWINFO"));
  // Called after the boxes are added, since the layout makes them direct children of the frame
  // only then.
  SetGroupTitleFont(information, title_font, font());

  auto* interval_frame = WithId(new QGroupBox(UiText(texts, "Check")), kIntervalFrame);
  auto* interval_layout = new QHBoxLayout(interval_frame);
  intervals_ = WithId(new QComboBox, kIntervalList);
  for (const CheckInterval& interval : kCheckIntervals) {
    // The days ride along as item data; the model is told only the index.
    intervals_->addItem(UiText(texts, interval.text_name), interval.days);
  }
  interval_layout->addWidget(intervals_);
  interval_layout->addStretch();
  // activated fires only on a user's choice, not on the setCurrentIndex in ShowModel.
  connect(intervals_, &QComboBox::activated, this, [this](int index) {
    model_.SelectInterval(index < 0 ? std::nullopt : std::optional<size_t>(index));
  });
  check_now_ = WithId(new QPushButton(UiText(texts, "GETNOW")), kCheckNowButton);
  connect(check_now_, &QPushButton::clicked, this, [this] { host_.StartSync(/*interactive=*/true); });

  advanced_ = WithId(new QPushButton(UiText(texts, "Advanced")), kAdvancedButton);
  connect(advanced_, &QPushButton::clicked, this, [this] {
    // A new model each time; its OK writes the profile at once, whatever this dialog's OK or
    // Cancel does later.
    OtherSystemsDialog other_systems(host_, OpenOtherSystems(host_), this);
    other_systems.exec();
  });
  ok_ = WithId(new QPushButton(UiText(texts, "OK")), kOkButton);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  auto* cancel = WithId(new QPushButton(UiText(texts, "Cancel")), kPreferencesCancelButton);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* help = WithId(new QPushButton(UiText(texts, "Help")), kHelpButton);
  connect(help, &QPushButton::clicked, this, [this] { host_.OpenHelp(); });

  auto* interval_row = new QHBoxLayout;
  interval_row->addWidget(interval_frame, 1);
  interval_row->addWidget(check_now_, 0, Qt::AlignBottom);
  auto* button_row = new QHBoxLayout;
  button_row->addWidget(advanced_);
  button_row->addStretch();
  button_row->addWidget(ok_);
  button_row->addWidget(cancel);
  button_row->addWidget(help);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(AddBox(kSyncBox, "SyncText"));
  layout->addWidget(types);
  layout->addWidget(information);
  layout->addLayout(interval_row);
  layout->addWidget(AddBox(kHideBubbleBox, "SettingsHideBubble"));
  layout->addStretch();
  layout->addLayout(button_row);
}

void PreferencesDialog::ShowModel() {
  for (auto& [id, box] : boxes_) {
    ControlState state = model_.state(id);
    box->setChecked(state.checked);
    box->setEnabled(state.enabled);
  }
  intervals_->setEnabled(model_.state(kIntervalList).enabled);
  std::optional<size_t> interval = model_.selected_interval();
  // -1 shows no selection when the stored interval is not among those offered.
  intervals_->setCurrentIndex(interval ? static_cast<int>(*interval) : -1);
  check_now_->setEnabled(model_.state(kCheckNowButton).enabled);
  advanced_->setEnabled(model_.state(kAdvancedButton).enabled);
}

void PreferencesDialog::OnSyncClicked(bool ticked) {
  // The consent dialog is built only if the model calls the callback.
  ClickSync(host_, model_, ticked, [this] { return AskPrivacyConsent(host_.texts(), this); });
  ShowModel();
}

void PreferencesDialog::OnOk() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // OK is disabled so it cannot be pressed again while the values are being written.
  ok_->setEnabled(false);
  ApplyPreferences(host_, model_);
  QApplication::restoreOverrideCursor();
  accept();
}

}  // namespace orn::prefs

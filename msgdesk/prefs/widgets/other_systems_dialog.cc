/*
 * Builds the other-systems dialog and keeps its controls in step with an OtherSystemsModel. The
 * constructor builds the widgets, fills them from the model, and only then sizes the dialog. Each
 * user action goes to the model, and the tree is then rebuilt from the model's Tree(). An Add that
 * the model turns down shows the message the outcome names and leaves the tree alone. OK stores
 * the model and closes; Cancel closes without storing, while the hidden language and bypass
 * controls still feed the model.
 */
#include "msgdesk/prefs/widgets/other_systems_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "msgdesk/prefs/widgets/dialog_support.h"
#include "msgdesk/prefs/preferences_actions.h"

namespace orn::prefs {
namespace {

// An absent text becomes nullopt, so "nothing chosen" stays apart from an empty string.
std::optional<std::string> TextOf(const QString& text, bool present) {
  return present ? std::optional<std::string>(text.toStdString()) : std::nullopt;
}

}  // namespace

OtherSystemsDialog::OtherSystemsDialog(PreferencesHost& host, OtherSystemsModel model, QWidget* parent)
    : QDialog(parent), host_(host), model_(std::move(model)) {
  // The dialog's own id, for the same lookup by name as WithId.
  setObjectName("154");
  BuildControls();
  ShowModel();
  // Sized after the controls exist, so the size hint reflects the finished layout.
  ResizeToTemplate(this, 375, 198);
}

void OtherSystemsDialog::BuildControls() {
  const texts::InterfaceTexts& texts = host_.texts();
  setWindowTitle(UiText(texts, "AdvMessPref"));

  auto* intro = WithId(PlainLabel(UiText(texts, "ADVTOP")), kIntroText);
  intro->setWordWrap(true);
  intro->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  machine_type_ = WithId(new QLineEdit, kMachineTypeEdit);
  // The edit accepts at most four characters.
  machine_type_->setMaxLength(4);
  os_list_ = WithId(new QComboBox, kOsList);
  os_list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  os_list_->setMinimumContentsLength(16);
  auto* left = new QVBoxLayout;
  left->addWidget(intro);
  left->addWidget(WithId(PlainLabel(UiText(texts, "MachineSelect")), kMachineTypeLabel));
  left->addWidget(machine_type_);
  left->addWidget(WithId(PlainLabel(UiText(texts, "ChooseOS")), kChooseOsLabel));
  left->addWidget(os_list_);
  left->addStretch();

  auto* add = WithId(new QPushButton(">>"), kAddButton);
  connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });

  auto* sort_frame = WithId(new QGroupBox(UiText(texts, "SORTBY")), kSortFrame);
  auto* by_machine_type = WithId(new QRadioButton(UiText(texts, "MachineSelect")), kOrderByMachineTypeRadio);
  auto* by_os = WithId(new QRadioButton(UiText(texts, "OSSel")), kOrderByOsRadio);
  by_os->setChecked(true);
  auto* sort_layout = new QHBoxLayout(sort_frame);
  sort_layout->addWidget(by_machine_type);
  sort_layout->addWidget(by_os);
  // Each handler captures its order by value; a click sets the model's order and redraws the tree.
  for (auto [radio, order] : {std::pair{by_os, TreeOrder::ByOs}, {by_machine_type, TreeOrder::ByMachineType}}) {
    connect(radio, &QRadioButton::clicked, this, [this, order] {
      model_.SetOrder(order);
      ShowTree();
    });
  }

  tree_ = WithId(new QTreeWidget, kProfileTree);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setAllColumnsShowFocus(true);
  tree_->setDragEnabled(false);
  // One system (or machine type) open at a time: the selected one.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    // Only top-level items switch the expansion; selecting a child leaves it as it is.
    if (current == nullptr || current->parent() != nullptr) return;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
      // Every other top-level item collapses, so only the current one stays open.
      tree_->topLevelItem(i)->setExpanded(tree_->topLevelItem(i) == current);
    }
  });
  auto* remove = WithId(new QPushButton(UiText(texts, "Remove")), kRemoveButton);
  connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  auto* right = new QVBoxLayout;
  right->addWidget(sort_frame);
  right->addWidget(tree_, 1);
  right->addWidget(remove, 0, Qt::AlignLeft);

  auto* ok = WithId(new QPushButton(UiText(texts, "OK")), kOtherSystemsOk);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
  auto* cancel = WithId(new QPushButton(UiText(texts, "Cancel")), kOtherSystemsCancel);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* halves = new QHBoxLayout;
  halves->addLayout(left, 1);
  halves->addWidget(add, 0, Qt::AlignVCenter);
  halves->addLayout(right, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(halves, 1);
  layout->addLayout(buttons);
  // The hidden frame is still placed in the layout, so its widgets belong to the dialog and their
  // signals reach the model.
  layout->addWidget(BuildHiddenSettings());
}

// The language and bypass controls: never shown, yet carrying their values.
QWidget* OtherSystemsDialog::BuildHiddenSettings() {
  auto* frame = new QGroupBox;
  language_box_ = WithId(new QCheckBox("Get messages language other than default setting"), kLanguageBox);
  languages_ = WithId(new QListWidget, kLanguageList);
  bypass_box_ = WithId(new QCheckBox("Disable Autmotic Detection of current machine type"), kBypassBox);
  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(language_box_);
  layout->addWidget(languages_);
  layout->addWidget(bypass_box_);
  frame->hide();

  connect(language_box_, &QCheckBox::clicked, this, [this](bool ticked) {
    model_.ClickLanguageBox(ticked);
    // The list's enabled state is taken from the model after the click, not from the box.
    languages_->setEnabled(model_.language().list_enabled);
  });
  connect(languages_, &QListWidget::currentTextChanged, this, [this](const QString& name) {
    // An empty name, with no current row, is passed as no language.
    model_.SelectLanguage(TextOf(name, !name.isEmpty()));
  });
  connect(bypass_box_, &QCheckBox::clicked, this, [this](bool ticked) { model_.SetBypass(ticked); });
  return frame;
}

void OtherSystemsDialog::ShowModel() {
  for (const std::string& name : model_.os_entries()) os_list_->addItem(QString::fromStdString(name));
  std::optional<size_t> own = model_.preselected_os();
  // -1 leaves the combo box empty when the model preselects no system.
  os_list_->setCurrentIndex(own ? static_cast<int>(*own) : -1);

  const LanguageControls& language = model_.language();
  for (const std::string& name : model_.language_entries()) languages_->addItem(QString::fromStdString(name));
  if (language.selected) {
    // Exact match only; a stored language missing from the list leaves no row selected.
    QList<QListWidgetItem*> found = languages_->findItems(QString::fromStdString(*language.selected), Qt::MatchExactly);
    if (!found.isEmpty()) languages_->setCurrentItem(found.front());
  }
  languages_->setEnabled(language.list_enabled);
  language_box_->setChecked(language.ticked);
  bypass_box_->setChecked(model_.bypass());
  ShowTree();
}

void OtherSystemsDialog::ShowTree() {
  // The tree is always rebuilt whole from the model, so it never holds state of its own.
  tree_->clear();
  for (const TreeItem& item : model_.Tree()) {
    auto* top = new QTreeWidgetItem(tree_, {QString::fromStdString(item.text)});
    for (const std::string& child : item.children) new QTreeWidgetItem(top, {QString::fromStdString(child)});
  }
  // Selecting the first top item fires currentItemChanged, which expands that item alone.
  if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
}

void OtherSystemsDialog::OnAdd() {
  // With no current index the system is passed as absent, whatever text the combo box shows.
  std::optional<std::string> os = TextOf(os_list_->currentText(), os_list_->currentIndex() >= 0);
  std::string machine_type = machine_type_->text().toStdString();
  AddOutcome outcome = model_.Add(os, machine_type);
  // A null name means the add succeeded; otherwise the message is shown and the tree is left
  // unchanged.
  if (const char* message = MessageTextName(outcome)) {
    ShowMessage(this, QString(), UiText(host_.texts(), message));
    return;
  }
  ShowTree();
}

void OtherSystemsDialog::OnRemove() {
  QTreeWidgetItem* item = tree_->currentItem();
  // Only leaves can be removed; a top item that still has children is ignored.
  if (item == nullptr || item->childCount() > 0) return;
  // A top-level leaf has no parent, so it is removed with no parent text.
  std::optional<std::string> parent = TextOf(item->parent() ? item->parent()->text(0) : QString(), item->parent());
  model_.Remove(parent, item->text(0).toStdString());
  ShowTree();
}

void OtherSystemsDialog::OnOk() {
  // Stored before accept, so the files are written before the dialog closes.
  ApplyOtherSystems(model_);
  accept();
}

}  // namespace orn::prefs

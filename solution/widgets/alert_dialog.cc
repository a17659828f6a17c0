/*
 * Builds the alert dialog's widgets and connects them to the controller. AlertDialog reads every
 * text from the controller once and lays out its children in dialog units of Arial template fonts.
 * It forwards each click, Esc and window close to the controller. The controller answers through
 * ShowChoicePage, which moves the hidden ChoicePage into place and fills it, and through
 * EndDialog, which sets ending_ so that the next reject or close is let through to QDialog.
 * BannerWindow paints the top strip and hosts the close link, and DialogBitmap supplies the
 * bitmaps.
 */
#include "solution/widgets/alert_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>

#include "solution/widgets/dialog_fonts.h"

// The dialogs' bitmaps are compiled into this static library; its resources
// must be registered by hand.
static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace orn::solution {
namespace {

const QColor kLinkQColour(kLinkColour.red, kLinkColour.green, kLinkColour.blue);

// Each \r becomes \n, so a \r\n pair yields two newlines, that is, an empty line between the two
// parts.
QString FromUtf8(const std::string& text) {
  // Line breaks of the resource texts are carriage returns.
  return QString::fromUtf8(text).replace(QLatin1String("\r"), QLatin1String("\n"));
}

}  // namespace

QPixmap DialogBitmap(int number) {
  // The function-local static registers the compiled-in resources once, on the first call, before
  // any lookup.
  static const bool registered = (InitDialogResources(), true);
  (void)registered;
  QPixmap bitmap(QStringLiteral(":/solution/%1.png").arg(number));
  // Falls back to N.png in the program's directory: 142 tries :/solution/142.png, then
  // <dir>/142.png; when both fail the returned pixmap is null.
  if (bitmap.isNull()) bitmap.load(QCoreApplication::applicationDirPath() + QStringLiteral("/%1.png").arg(number));
  return bitmap;
}

BannerWindow::BannerWindow(const QString& close_text, QWidget* dialog)
    : QWidget(dialog), left_(DialogBitmap(144)), tile_(DialogBitmap(145)) {
  setObjectName("BannerWindow");
  // Needs the dialog's final size already set: a dialog 500 pixels wide gives a banner 496 x 34 at
  // (2, 1).
  setGeometry(2, 1, dialog->width() - 4, 35 - 1);
  close_link_ = new CloseLink(close_text, this);
  close_link_->setObjectName("CloseLink");
  close_link_->move(width() - close_link_->width() - 6, (height() - close_link_->height()) / 2);
}

void BannerWindow::paintEvent(QPaintEvent*) {
  // Widgets paint into a back buffer: drawing both bitmaps never flickers.
  QPainter painter(this);
  painter.drawPixmap(0, 0, 52, 35, left_);
  // Tiles start after the 52-pixel left piece; at width 496 they sit at 52, 62 ... 492, 45 in all,
  // and the last one is clipped at the edge.
  for (int x = 52; x < width(); x += 10) painter.drawPixmap(x, 0, 10, 35, tile_);
}

ChoicePage::ChoicePage(QWidget* dialog, const QFont& template_font, const QFont& link_font,
                       const AlertDialogTexts& texts)
    : QWidget(dialog) {
  setObjectName("1101");
  setFont(template_font);
  // Positions are in dialog units of the page's template font: with an average character width of
  // 7 and a line height of 16 pixels, 300 x 115 units become 525 x 230 pixels.
  setGeometry(DialogUnitsToPixels(template_font, 10, 30, 300, 115));
  alert_text_ = new QLabel(QStringLiteral("End dialog"), this);
  alert_text_->setObjectName("1201");
  alert_text_->setWordWrap(true);
  alert_text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  alert_text_->setGeometry(DialogUnitsToPixels(template_font, 9, 10, 280, 40));

  auto make_link = [&](const char* id, int y, const std::string& text) {
    LinkButton* button = new LinkButton(this);
    button->setObjectName(id);
    button->SetFonts(link_font);
    button->move(DialogUnitsToPixels(template_font, 9, y, 0, 0).topLeft());
    button->SetLinkText(FromUtf8(text));
    return button;
  };
  // Each link is placed by its top-left corner only and sized by SetLinkText; the three choices
  // stand 15 units apart, at y 55, 70 and 85.
  follow_up_ = make_link("1002", 55, texts.follow_up);
  hyperlink_ = new HyperlinkButton(this);
  hyperlink_->setObjectName("1003");
  hyperlink_->move(DialogUnitsToPixels(template_font, 9, 70, 0, 0).topLeft());
  hyperlink_->SetUp(QStringLiteral("Purchase a hard disk drive"), QString(), link_font, kLinkQColour);
  // Stays hidden with a placeholder caption until Show gives it the real caption and target.
  hyperlink_->hide();
  stop_notifying_ = make_link("1004", 85, texts.stop_notifying);
}

void ChoicePage::Show(const ChoicePageTexts& texts, const QFont& hyperlink_font) {
  alert_text_->setText(FromUtf8(texts.alert));
  hyperlink_->SetUp(FromUtf8(texts.hyperlink_caption), FromUtf8(texts.hyperlink_target), hyperlink_font,
                    kLinkQColour);
  hyperlink_->show();
  show();
}

AlertDialog::AlertDialog(AlertDialogController& controller)
    : QDialog(nullptr), controller_(controller) {
  const AlertDialogTexts texts = controller.Texts();
  face_ = QString::fromUtf8(texts.face_name);
  template_font_ = TemplateFont(QStringLiteral("Arial"), 9);
  normal_font_ = LogicalFont(face_, 15, 5, QFont::Normal);
  bold_font_ = LogicalFont(face_, 15, 5, QFont::Bold);

  setObjectName("102");
  setFont(template_font_);
  setWindowTitle(QStringLiteral("SOLN0921"));
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
  // Fixed at 301 x 150 dialog units of the 9-point template font; the banner built below takes its
  // width from this size, so the size must come first.
  setFixedSize(DialogUnitsToPixels(template_font_, 0, 0, 301, 150).size());

  ok_button_ = new LinkButton(this);
  ok_button_->setObjectName("1");
  ok_button_->SetBitmap(DialogBitmap(142), QSize(20, 20));
  ok_button_->SetFonts(normal_font_);
  ok_button_->move(DialogUnitsToPixels(template_font_, 215, 130, 0, 0).topLeft());
  ok_button_->SetLinkText(FromUtf8(texts.ok_label));
  setWindowTitle(FromUtf8(texts.caption));
  intro_ = new QLabel(FromUtf8(texts.intro), this);
  intro_->setObjectName("1111");
  intro_->setWordWrap(true);
  intro_->setGeometry(DialogUnitsToPixels(template_font_, 35, 30, 231, 48));

  banner_ = new BannerWindow(FromUtf8(texts.close_link), this);
  QIcon icon(DialogBitmap(128));
  setWindowIcon(icon);

  QFont page_template = TemplateFont(QStringLiteral("Arial"), 8);
  page_ = new ChoicePage(this, page_template, normal_font_, texts);
  // Every child gets normal_font_, which the buttons were already fitted with, so their sizes
  // still hold; the close link keeps its own 12-pixel underlined font.
  for (QWidget* child : findChildren<QWidget*>()) {
    if (child != banner_->close_link()) child->setFont(normal_font_);
  }

  connect(ok_button_, &QPushButton::clicked, this, [this] { controller_.OnOk(); });
  connect(page_->follow_up(), &QPushButton::clicked, this, [this] { controller_.OnFollowUp(); });
  connect(page_->stop_notifying(), &QPushButton::clicked, this, [this] { controller_.OnStopNotifying(); });
  connect(page_->hyperlink(), &QPushButton::clicked, this, [this] { controller_.OnHyperlink(); });
  connect(banner_->close_link(), &QPushButton::clicked, this, [this] { controller_.OnCloseLink(); });

  // Initialised runs last, once every widget and connection exists.
  page_->hide();
  controller_.Initialised(*this);
}

AlertDialog::~AlertDialog() { controller_.Closed(); }

void AlertDialog::ShowChoicePage(const ChoicePageTexts& texts) {
  intro_->hide();
  QRect area = page_->geometry();
  // Centred in the dialog but never higher than 4 pixels under the banner: a banner at y 1 and 34
  // high has bottom 34, so the page's top becomes at least 38.
  area.moveCenter(rect().center());
  area.moveTop(std::max(area.top(), banner_->geometry().bottom() + 4));
  page_->setGeometry(area);
  ok_button_->show();
  QFont hyperlink_font = LogicalFont(face_, 15, 5, QFont::Normal, /*underline=*/true);
  page_->Show(texts, hyperlink_font);
}

void AlertDialog::EndDialog(int result) {
  // Set before done, so that reject and closeEvent stop deferring to the controller.
  ending_ = true;
  done(result == kDialogOk ? QDialog::Accepted : QDialog::Rejected);
}

void AlertDialog::reject() {
  if (ending_) {
    QDialog::reject();
    return;
  }
  controller_.OnCancel();
}

void AlertDialog::closeEvent(QCloseEvent* event) {
  if (ending_) {
    event->accept();
    return;
  }
  // A window close is refused while the controller has not ended the dialog, and the controller
  // gets OnCancel instead.
  event->ignore();
  controller_.OnCancel();
}

}  // namespace orn::solution

// Link-looking buttons of the alert dialog. LinkButton draws an optional
// bitmap at its left and its text underlined in the link colour, with a
// focus rectangle and the hand cursor, and fits itself to bitmap and text.
// HyperlinkButton is one without a bitmap that keeps a caption and a target
// and reports the target when clicked. CloseLink is the banner's white close
// link.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <functional>

namespace orn::solution {

class LinkButton : public QPushButton {
 public:
  explicit LinkButton(QWidget* parent);

  // The bitmap drawn at the left at the given size (none when null).
  void SetBitmap(const QPixmap& bitmap, QSize size);
  void SetFonts(const QFont& normal);
  // Sets the text and fits the button to it.
  void SetLinkText(const QString& text);
  void SetColour(const QColor& colour) { colour_ = colour; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual QSize FittedSize() const;
  QFont LinkFont() const;

  QPixmap bitmap_;
  QSize bitmap_size_;
  QColor colour_;
};

class HyperlinkButton : public LinkButton {
 public:
  explicit HyperlinkButton(QWidget* parent);
  void SetUp(const QString& caption, const QString& target, const QFont& font, const QColor& colour);
  const QString& target() const { return target_; }

 protected:
  QSize FittedSize() const override;

 private:
  QString target_;
};

class CloseLink : public QPushButton {
 public:
  CloseLink(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace orn::solution

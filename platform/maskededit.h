#pragma once

#include <QLineEdit>
#include <QString>

namespace platform {

// A text box with an input mask. In a mask every "#" takes one digit and shows "_" until one is typed;
// every other character is fixed text. A mask without "#" (a stored date, "**/**/**") shows that text as
// fixed text that takes no typing. Without a mask the box takes any text. maskedText() is exactly what
// the box shows.
//
// A "#" mask limits the length to the mask. A maximum length set with setMaxLength() while the box has
// no mask is kept for the times it has none again; fixed text is always shown whole. A mask holding both
// "#" and ";" cannot be shown: the box's editor ends every mask at the first ";".
class MaskedEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit MaskedEdit(QWidget *parent = nullptr);

  void setMask(const QString &mask);  // also empties the input positions
  // Shows a stored value as fixed text, as a mask without "#" does, also when the value holds a "#".
  void setFixedText(const QString &text);
  QString mask() const { return mask_; }
  QString maskedText() const;
  // Sets the typed text; a box showing fixed text keeps it. Text of the mask's own form (its fixed characters
  // in their places, "1_/0_/__") is taken position by position: a digit fills its input position, anything
  // else leaves it blank.
  void setMaskedText(const QString &text);

 private:
  bool isMaskForm(const QString &text) const;
  enum class Mode { Plain, Digits, Fixed };
  void showFixed(const QString &text);
  QString mask_;
  Mode mode_ = Mode::Plain;
  int plainMaxLength_ = 0;
};

}  // namespace platform

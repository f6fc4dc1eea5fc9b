#include "platform/maskededit.h"

namespace platform {

namespace {

// The box's own mask language treats most letters and digits as meta characters and lets its "#" take
// signs, so "#" becomes "9" (a digit) and everything else is escaped into literal text.
QString toInputMask(const QString &mask) {
  QString out;
  out.reserve(mask.size() * 2 + 2);
  for (const QChar c : mask) {
    if (c == u'#') {
      out += u'9';
    } else {
      out += u'\\';
      out += c;
    }
  }
  return out + QStringLiteral(";_");
}

}  // namespace

MaskedEdit::MaskedEdit(QWidget *parent) : QLineEdit(parent), plainMaxLength_(maxLength()) {}

void MaskedEdit::setMask(const QString &mask) {
  if (mode_ == Mode::Plain) plainMaxLength_ = maxLength();
  if (mode_ == Mode::Fixed) setReadOnly(false);
  mask_ = mask;
  setInputMask(QString());

  if (mask.isEmpty()) {
    mode_ = Mode::Plain;
    setMaxLength(plainMaxLength_);
    QLineEdit::setText(QString());
  } else if (!mask.contains(u'#')) {
    showFixed(mask);
  } else {
    mode_ = Mode::Digits;
    setInputMask(toInputMask(mask));
    QLineEdit::setText(QString());  // a new mask keeps the characters typed under the old one
  }
  setCursorPosition(0);
}

void MaskedEdit::setFixedText(const QString &text) {
  setMask(QString());
  mask_ = text;
  showFixed(text);
}

// Shown as read-only text, so blanks, ";" and any other character stay exactly as stored.
void MaskedEdit::showFixed(const QString &text) {
  mode_ = Mode::Fixed;
  setMaxLength(32767);
  QLineEdit::setText(text);
  setReadOnly(true);
  setCursorPosition(0);
}

QString MaskedEdit::maskedText() const {
  return mode_ == Mode::Digits ? displayText() : QLineEdit::text();
}

void MaskedEdit::setMaskedText(const QString &text) {
  if (mode_ == Mode::Fixed) return;
  if (mode_ == Mode::Digits && isMaskForm(text)) {
    // The box's own setText moves a digit that follows a blank position into that position.
    QLineEdit::setText(QString());
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (mask_[i] != u'#' || text[i] < u'0' || text[i] > u'9') continue;
      setCursorPosition(static_cast<int>(i));
      insert(text.mid(i, 1));
    }
    setCursorPosition(0);
    setModified(false);
    return;
  }
  QLineEdit::setText(text);
}

bool MaskedEdit::isMaskForm(const QString &text) const {
  if (text.size() != mask_.size()) return false;
  for (qsizetype i = 0; i < text.size(); ++i)
    if (mask_[i] != u'#' && text[i] != mask_[i]) return false;
  return true;
}

}  // namespace platform

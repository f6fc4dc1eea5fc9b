/*
 * Holds text boxes to a field's width: a validator cuts longer input, while a length noted on the
 * box lets longer loaded text stay whole.
 */
#include "platform/fieldlimit.h"

#include <QLineEdit>
#include <QValidator>

namespace platform {

namespace {

class FieldWidth : public QValidator {
 public:
  FieldWidth(int width, QObject *parent) : QValidator(parent), width_(width) {}

  State validate(QString &input, int &pos) const override {
    // Zero if loadField never ran on the box, so the width alone decides.
    const int loaded = parent()->property(kLoaded).toInt();
    if (input.size() <= qMax(width_, loaded)) return Acceptable;
    // Cutting would lose the loaded tail, so the edit is refused: width 10, 14 loaded, a 15th
    // character is rejected.
    if (loaded > width_) return Invalid;
    input = fitToField(input, width_);
    pos = qMin(pos, width_);
    return Acceptable;
  }

  // The box's property that holds the length of the text last loaded into it.
  static constexpr const char *kLoaded = "loadedLength";

 private:
  int width_;
};

}  // namespace

QString withoutTrailingBlanks(const QString &text) {
  qsizetype n = text.size();
  while (n > 0 && text[n - 1] == u' ') --n;
  return text.left(n);
}

QString fitToField(const QString &text, int width) {
  return text.left(width);
}

QString paddedToField(const QString &text, int width) {
  return text.leftJustified(width, u' ');
}

void limitToField(QLineEdit *box, int width) {
  box->setValidator(new FieldWidth(width, box));
}

void loadField(QLineEdit *box, const QString &text) {
  // Must precede setText, which runs the validator: with the old length, overlong text could be
  // cut.
  box->setProperty(FieldWidth::kLoaded, int(text.size()));
  box->setText(text);
}

void showFromStart(std::initializer_list<QLineEdit *> boxes) {
  for (QLineEdit *box : boxes) box->setCursorPosition(0);
}

}  // namespace platform

#include "platform/fieldlimit.h"

#include <QLineEdit>
#include <QValidator>

namespace platform {

namespace {

class FieldWidth : public QValidator {
 public:
  FieldWidth(int width, QObject *parent) : QValidator(parent), width_(width) {}

  State validate(QString &input, int &pos) const override {
    if (input.size() > width_) {
      input = fitToField(input, width_);
      pos = qMin(pos, width_);
    }
    return Acceptable;
  }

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

void limitToField(QLineEdit *box, int width) {
  box->setValidator(new FieldWidth(width, box));
}

void showFromStart(std::initializer_list<QLineEdit *> boxes) {
  for (QLineEdit *box : boxes) box->setCursorPosition(0);
}

}  // namespace platform

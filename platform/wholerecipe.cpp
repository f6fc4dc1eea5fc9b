/*
 * Lays out the boxes for a recipe's yield, categories and total time, mirrors the current row of
 * two lists in a read-only box, and converts categories between a list and one line of text.
 * wholeRecipeFrame() creates and names the widgets but leaves the boxes empty. followCurrentLine()
 * can then drive the currentLine box through signals, while the two category functions touch no
 * widget.
 */
#include "platform/wholerecipe.h"

#include "platform/access.h"
#include "platform/design.h"
#include "platform/fieldlimit.h"

namespace platform {

WholeRecipeFrame wholeRecipeFrame(QWidget *panel, int top) {
  // The members have no initial values, so each pointer must be set before the return.
  WholeRecipeFrame f;
  f.frame = frame3D(panel, QStringLiteral("wholeRecipe"), QString(), 120, top, 6870, kWholeFrameHeight);
  f.lineLabel = label(f.frame, QStringLiteral("lineLabel"), QStringLiteral("Line:"), 90, 120, 780, 225);
  f.currentLine = control<QLineEdit>(f.frame, QStringLiteral("currentLine"), 900, 90, 5880, 285);
  f.currentLine->setReadOnly(true);
  f.currentLine->setFocusPolicy(Qt::NoFocus);
  setBackground(f.currentLine, kLightGrey);
  f.yieldLabel = label(f.frame, QStringLiteral("yieldLabel"), QStringLiteral("Yield:"), 90, 450, 780, 225);
  f.yield = control<QLineEdit>(f.frame, QStringLiteral("yield"), 900, 420, 2055, 285);
  f.categoriesLabel =
      label(f.frame, QStringLiteral("categoriesLabel"), QStringLiteral("Categories:"), 3060, 450, 960, 225);
  f.categories = control<QLineEdit>(f.frame, QStringLiteral("categories"), 4050, 420, 2730, 285);
  // Only the label is made here: 750 to 1035 stays free for the source control, between the yield
  // box ending at 705 and the total time box starting at 1080.
  f.sourceLabel = label(f.frame, QStringLiteral("sourceLabel"), QStringLiteral("Source:"), 90, 780, 780, 225);
  f.totalTimeLabel =
      label(f.frame, QStringLiteral("totalTimeLabel"), QStringLiteral("Total time:"), 90, 1110, 780, 225);
  f.totalTime = control<QLineEdit>(f.frame, QStringLiteral("totalTime"), 900, 1080, 2055, 285);
  nameAfter(f.currentLine, f.lineLabel, QStringLiteral("the whole text of the current line of the lists"));
  nameAfter(f.yield, f.yieldLabel);
  nameAfter(f.totalTime, f.totalTimeLabel,
            QStringLiteral("the whole time from start to table, with any resting or chilling"));
  nameAfter(f.categories, f.categoriesLabel,
            QStringLiteral("the categories after the type, separated by commas"));
  return f;
}

void followCurrentLine(QListWidget *amounts, QListWidget *ingredients, QLineEdit *line) {
  const auto show = [amounts, ingredients, line](int row) {
    const auto side = [row](QListWidget *list) {
      // The row is -1 when none is current; item() gives null past the end, so lists of unequal
      // length are fine.
      const QListWidgetItem *item = row >= 0 ? list->item(row) : nullptr;
      return item ? withoutTrailingBlanks(item->text()) : QString();
    };
    const QString amount = side(amounts), ingredient = side(ingredients);
    // The space is added only between two non-empty parts: "2 cups" and "flour" give "2 cups
    // flour", an empty amount just "flour".
    line->setText(amount.isEmpty() || ingredient.isEmpty() ? amount + ingredient
                                                           : amount + u' ' + ingredient);
    // setText() leaves the cursor at the end, which would scroll a long text to its tail.
    line->setCursorPosition(0);
  };
  // With the line as context, both connections end when it is destroyed.
  QObject::connect(amounts, &QListWidget::currentRowChanged, line, show);
  QObject::connect(ingredients, &QListWidget::currentRowChanged, line, show);
}

// A category that itself contains a comma comes back from categoriesOf() as two.
QString categoriesLine(const std::vector<std::string> &categories) {
  QStringList parts;
  for (const std::string &c : categories) parts << QString::fromStdString(c);
  return parts.join(QStringLiteral(", "));
}

std::vector<std::string> categoriesOf(const QString &line) {
  std::vector<std::string> out;
  // "Soup, ,Quick" gives "Soup" and "Quick"; order and duplicates are kept.
  for (const QString &part : line.split(u','))
    if (const QString c = part.trimmed(); !c.isEmpty()) out.push_back(c.toStdString());
  return out;
}

}  // namespace platform

// The windows as a screen reader and a keyboard user meet them: the tree of accessible interfaces, the Tab
// order, and the keyboard paths through the real windows.
#include <QAccessible>
#include <QApplication>
#include <QFocusFrame>
#include <QInputDialog>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <future>
#include <map>
#include <set>

#include "bookwindows/exportbook.h"
#include "bookwindows/importrecipes.h"
#include "bookwindows/searchrecipes.h"
#include "editor/addingredent.h"
#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "host/hostpaths.h"
#include "ingredients/newingredent.h"
#include "mainwin/view.h"
#include "platform/access.h"
#include "platform/design.h"
#include "platform/dialogs.h"
#include "startup/form5.h"
#include "storage/ingredientfile.h"
#include "storage/recipefile.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

using Field = storage::RecipeRecord::Field;
using Role = QAccessible::Role;

namespace {

// Expectations compare std::string because the test framework prints it as readable text when a
// comparison fails, which it does not do for a QString.
std::string str(const QString &s) {
  return s.toStdString();
}

// Null when no widget of the application has the focus, so callers test the result before they use
// it.
QWidget *focused() {
  return QApplication::focusWidget();
}

// Gives "(none)" when nothing has the focus, so a lost focus shows up as a readable mismatch in
// the comparison and not as a null dereference.
QString focusedName() {
  return focused() ? focused()->objectName() : QStringLiteral("(none)");
}

// A key as the user presses it: it goes to whatever has the focus.
void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  // A fatal assertion in a helper leaves the helper, not the test: the key is dropped, the failure
  // is recorded and the calling test goes on. The target is looked up anew for each key, since the
  // key before may have moved the focus or closed the window.
  ASSERT_NE(focused(), nullptr);
  QTest::keyClick(focused(), static_cast<Qt::Key>(k), mods);
  settle();
}

// Sends the whole text to the widget focused at the start, so a text must not contain a key that
// moves the focus; such keys go through key() one at a time.
void type(const QString &text) {
  ASSERT_NE(focused(), nullptr);
  QTest::keyClicks(focused(), text);
  settle();
}

// The shortcut is sent to the focused widget like any other key, so some widget must hold the
// focus even when the command belongs to the window.
void ctrl(Qt::Key k) {
  key(k, Qt::ControlModifier);
}

// What a listener hears as the control's name. On Linux a combo box gives its text as its name and is
// named by the label related to it.
QString heardName(QAccessibleInterface *i) {
  if (i->role() == QAccessible::ComboBox) {
    // Each relation is a pair of an interface and the kind of relation; the first pair's interface
    // is the label. Its text comes back with the colon, which is why the tables below expect
    // "Format:" for a combo box but "Notes" for a text box. A combo box without a label gives an
    // empty name, so the comparison fails without a crash.
    const auto labels = i->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
  }
  return i->text(QAccessible::Name);
}

// Every interface of the window's tree that stands for a widget, by the widget's object name.
void walk(QAccessibleInterface *i, std::map<QString, QAccessibleInterface *> &out) {
  // Interfaces that stand for no widget, or for one without an object name, are left out of the
  // map, but their children are still visited. emplace keeps the first entry for a name, so where
  // two widgets share one, the one met first in the walk counts.
  if (auto *w = qobject_cast<QWidget *>(i->object()); w && !w->objectName().isEmpty())
    out.emplace(w->objectName(), i);
  for (int c = 0; c < i->childCount(); ++c)
    if (QAccessibleInterface *child = i->child(c)) walk(child, out);
}

// The tables fill the fields by position, so the order of the members matters. A row ending in {},
// false, true reads: no description, enabled, read-only.
struct Control {
  const char *object;
  Role role;
  QString name;
  // Compared even when left empty, so a control that gains a description unknown to its table
  // fails the check.
  QString description = {};
  bool greyed = false, readOnly = false;
};

// Every focusable control of the window is listed, with the role, name and state it must have; listed
// controls that take no focus (boxes in a disabled frame) are checked as well.
void expectControls(QWidget *window, const std::vector<Control> &expected) {
  // Works in two passes over one map of the tree. The first checks each listed control against its
  // interface; the second goes through the map for focusable controls that the list lacks. Adding
  // a control to a window therefore fails its test until the control has a row in the table.
  std::map<QString, QAccessibleInterface *> tree;
  walk(QAccessible::queryAccessibleInterface(window), tree);
  std::set<QString> listed;
  for (const Control &c : expected) {
    SCOPED_TRACE(c.object);
    listed.insert(QString::fromLatin1(c.object));
    const auto found = tree.find(QString::fromLatin1(c.object));
    // Needed before found->second is read. It ends the helper, so after a missing control neither
    // the rest of the table nor the unlisted controls are looked at.
    ASSERT_NE(found, tree.end()) << "not in the accessible tree";
    QAccessibleInterface *i = found->second;
    EXPECT_EQ(i->role(), c.role);
    EXPECT_EQ(str(heardName(i)), str(c.name));
    EXPECT_EQ(str(i->text(QAccessible::Description)), str(c.description));
    // Both states are compared in both directions: a control that is greyed or read-only without
    // being marked so fails just as the reverse does.
    EXPECT_EQ(i->state().disabled, c.greyed);
    EXPECT_EQ(i->state().readOnly, c.readOnly);
  }
  for (const auto &[name, i] : tree) {
    if (!i->state().focusable || listed.count(name)) continue;
    // The cast needs no check because walk() stores an interface only when its object is a
    // QWidget.
    auto *w = static_cast<QWidget *>(i->object());
    // Skips widgets that belong to another top-level window parented to this one, and those hidden
    // inside it, which the user cannot reach.
    if (w->window() != window || !w->isVisibleTo(window)) continue;
    // The text box inside an editable combo box takes the typing and is named with it.
    if (auto *combo = qobject_cast<QComboBox *>(w->parentWidget()); combo && combo->lineEdit() == w) {
      // The inner box is compared with the combo box's own accessible name, not with its label,
      // and then passes without a row of its own in the table.
      EXPECT_EQ(str(i->text(QAccessible::Name)), str(combo->accessibleName())) << str(name);
      continue;
    }
    ADD_FAILURE() << "focusable control not checked: " << str(name) << ", named \"" << str(heardName(i))
                  << "\"";
  }
}

// Finds the row among the list's accessible children by its text and not by its index. Where two
// rows have the same text, the first one answers for both, so callers need rows that differ.
bool rowSelectedForReader(QListWidget *list, int row) {
  QAccessibleInterface *i = QAccessible::queryAccessibleInterface(list);
  for (int c = 0; c < i->childCount(); ++c)
    if (i->child(c)->text(QAccessible::Name) == list->item(row)->text()) return i->child(c)->state().selected;
  // Reached when no child has the row's text. The false returned after it would satisfy an
  // EXPECT_FALSE, so the failure is recorded here.
  ADD_FAILURE() << "row " << row << " not in the tree";
  return false;
}

// The focus is on a control the user can see: inside its window; a list is framed, and its focus is on a
// row in view.
void expectFocusVisible(QWidget *window) {
  QWidget *f = focused();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->window(), window) << str(f->objectName());
  EXPECT_TRUE(f->isVisible()) << str(f->objectName());
  // The focused widget's rectangle in the window's coordinates. The whole of it must lie inside,
  // so a control cut off at the edge fails too.
  const QRect where(f->mapTo(window, QPoint(0, 0)), f->size());
  EXPECT_TRUE(window->rect().contains(where)) << str(f->objectName()) << " lies outside its window";
  if (auto *list = qobject_cast<QListWidget *>(f)) {
    // A frame around this list adds 1 and a frame around anything else adds 100. One frame here
    // and a stray one elsewhere give 101, two frames here give 2, and none gives 0; just the
    // single correct frame gives 1.
    int framed = 0;
    for (const QFocusFrame *frame : window->findChildren<QFocusFrame *>())
      if (frame->isVisible()) framed += frame->widget() == list ? 1 : 100;  // around no other control
    EXPECT_EQ(framed, 1) << str(f->objectName()) << ": the list is not framed alone";
    // An empty list has no row to carry the focus, so the frame is the whole check.
    if (list->count() == 0) return;
    ASSERT_NE(list->currentItem(), nullptr) << str(f->objectName()) << ": no row carries the focus";
    // contains() wants the full row rectangle inside the viewport; a row half scrolled away counts
    // as out of view.
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->currentItem())))
        << str(f->objectName()) << ": the focused row is out of view";
  }
}

// Two lines with different amounts and different ingredients, so that a row can be told by its
// text in either list. The values come back in the tests that print the recipe, edit it and read
// its lines.
storage::RecipeRecord applePie() {
  auto r = recipe("Apple Pie", "Pie", {{"2 cups", "Flour"}, {"3", "Apples"}});
  r.set(Field::Date, "12/03/93");
  r.set(Field::OvenTemp, "350");
  r.set(Field::Preparation, "Peel the apples.");
  return r;
}

// Takes blanks off the end only, so that padded text such as "Flour" with fifteen blanks after it
// compares equal to the plain word. Leading blanks stay and would show as a difference.
QString trimmed(const QString &s) {
  QString t = s;
  while (t.endsWith(u' ')) t.chop(1);
  return t;
}

}  // namespace

TEST(Access, CaptionsAreSpokenWithoutAccessKeyMarkAndTrailingColon) {
  // A single "&" goes and a doubled one leaves one behind. The colon goes together with a blank
  // after it, as in "Type of recipe: ", while a full stop stays: "Oven Temp.:" becomes "Oven
  // Temp.". A caption with neither mark, or an empty one, comes back unchanged.
  const std::pair<const char *, const char *> cases[] = {
      {"NAME OF RECIPE:", "NAME OF RECIPE"},
      {"Oven Temp.:", "Oven Temp."},
      {"AMT.", "AMT."},
      {"&File", "File"},
      {"Salt && Pepper", "Salt & Pepper"},
      {"Type of recipe: ", "Type of recipe"},
      {"List", "List"},
      {"", ""},
  };
  for (const auto &[caption, spoken] : cases)
    EXPECT_EQ(str(platform::spokenCaption(QString::fromUtf8(caption))), spoken) << caption;
}

class Keyboard : public WindowTest {
 protected:
  // The files are written before the program starts. Their order is relied on: Apple Pie is record
  // 2, the Pie type is row 1 of the finder's types with Apple Pie and Pear Pie as rows 0 and 1,
  // and Salt stands before Flour.
  View *ready() {
    writeRecipes({recipe("Leek Soup", "Soup"), applePie(), recipe("Pear Pie", "Pie")});
    testsupport::writeIngredients(dataDir() / "ingreds.sfn",
                                  {testsupport::ingredient("Salt"), testsupport::ingredient("Flour")});
    View *v = startReady();
    // key() and ctrl() need a focused widget, so the main window is given one before the first
    // shortcut.
    v->Text4->setFocus();
    return v;
  }
  template <class W>
  W *shown() {
    // The check is non-fatal because a fatal one cannot be used in a function that returns a
    // value. A null goes back to the caller, which has to test it. The window is activated so that
    // the next key reaches it and not the window it came from.
    W *w = program->loaded<W>();
    EXPECT_NE(w, nullptr);
    if (w) activate(w);
    return w;
  }
  // Ctrl+F, then the type and the name chosen with arrows and Enter.
  View *findByKeys(int typeRow, int nameRow) {
    // The rows are counts of Down presses from row 0. findByKeys(1, 0) presses Down once for the
    // type, Enter, Tab, and then Enter on the first name. Choosing the name must also unload the
    // finder before the main window is asked for.
    ctrl(Qt::Key_F);
    FindRecipe *f = shown<FindRecipe>();
    if (!f) return nullptr;
    EXPECT_EQ(focusedName(), "combo1");
    for (int i = 0; i < typeRow; ++i) key(Qt::Key_Down);
    key(Qt::Key_Return);
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), "namelist");
    for (int i = 0; i < nameRow; ++i) key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(program->loaded<FindRecipe>(), nullptr);
    return shown<View>();
  }
  // Reads the records back from the data file, so that the tests judge what was saved and not what
  // a window displays.
  std::vector<storage::RecipeRecord> stored() {
    std::vector<storage::RecipeRecord> out;
    storage::scanRecipes(program->dataFile(host::kRecipeFile),
                         [&](std::uint32_t, const storage::RecipeRecord &r) {
                           out.push_back(r);
                           // The callback answers false for each record so that the scan goes on
                           // to the end of the file.
                           return false;
                         });
    return out;
  }
};

// Each window in the state a user meets it, as a screen reader sees it.
TEST_F(Keyboard, EveryReachableControlHasARoleANameAndItsState) {
  const QString amt = QStringLiteral("AMT."), ingr = QStringLiteral("INGREDENTS");
  // Uses start() and not ready(), because the start-up window must still be open for the first
  // table.
  start();
  Form5 *about = program->loaded<Form5>();
  expectControls(about, {{"Command1", Role::Button, "OK"}});
  // Labels take no focus, so expectControls would not miss them; their spoken text is compared
  // directly.
  EXPECT_EQ(str(about->Label11->accessibleName()), "Windows Version: 3.10");
  EXPECT_EQ(str(about->Label22->accessibleName()), "Application Path: C:\\SAFFREL\\");
  EXPECT_EQ(str(about->Label20->accessibleName()), "Math Co-Processor: Yes");
  about->Command1->click();
  settle();

  storage::RecipeRecord oddDate = applePie();
  oddDate.set(Field::Date, "May 1993");  // edit mode shows such a date as fixed, read-only text
  // The book now holds one recipe of one type, so Enter on row 0, Tab and Enter again reach it
  // without a Down.
  writeRecipes({oddDate});
  View *v = view();
  activate(v);
  v->Text4->setFocus();
  ctrl(Qt::Key_F);
  FindRecipe *f = shown<FindRecipe>();
  ASSERT_NE(f, nullptr);
  key(Qt::Key_Return);
  EXPECT_TRUE(rowSelectedForReader(f->combo1, 0));
  expectControls(
      f, {
             {"combo1", Role::List, "Type of recipe", "types of recipe; Enter lists the recipes of a type"},
             {"namelist", Role::List, "List", "recipes of the type; Enter shows the recipe"},
             {"OKButton", Role::Button, "OK"},
             {"CancelButton", Role::Button, "Cancel"},
         });
  key(Qt::Key_Tab);
  key(Qt::Key_Return);
  v = shown<View>();
  ASSERT_NE(v, nullptr);
  // The boxes for a new line are greyed here and take no focus. They are listed all the same, so
  // that their names and their greyed state are checked.
  expectControls(
      v, {
             {"MaskedEdit5", Role::EditableText, "DATE OF RECIPE", {}, false, true},
             {"combo2", Role::EditableText, "TYPE OF RECIPE", {}, false, true},
             {"Text17", Role::EditableText, amt, "amount of a new line, entered in the recipe editor", true},
             {"Text18", Role::EditableText, ingr, "ingredient of a new line, entered in the recipe editor",
              true},
             {"List1", Role::List, amt, "amounts of the recipe's lines"},
             {"List2", Role::List, ingr, "ingredient names of the recipe's lines"},
             {"Text4", Role::EditableText, "PREPERATION"},
             {"Text3", Role::EditableText, "Oven Temp.", {}, false, true},
             {"combo1", Role::EditableText, "TYPE OF COOKING", {}, false, true},
             {"MaskedEdit2", Role::EditableText, "Preperation time", {}, false, true},
             {"Text2", Role::EditableText, "Time", {}, false, true},
             {"currentLine", Role::EditableText, "Line", "the whole text of the current line of the lists",
              false, true},
             {"yield", Role::EditableText, "Yield", {}, false, true},
             {"totalTime", Role::EditableText, "Total time",
              "the whole time from start to table, with any resting or chilling", false, true},
             {"categories", Role::EditableText, "Categories",
              "the categories after the type, separated by commas", false, true},
             {"source", Role::StaticText, "Source", {}, false, true},
         });

  ctrl(Qt::Key_I);
  NewIngredent *n = shown<NewIngredent>();
  ASSERT_NE(n, nullptr);
  expectControls(n, {{"T1", Role::EditableText, "NAME OF NEW INGREDEINT", "Enter adds the name to the list"},
                     {"List1", Role::List, "LIST OF INGREDENTS"}});
  // Closes the ingredient window and brings the main window back, which must be in front before
  // Ctrl+E is pressed.
  ctrl(Qt::Key_X);

  v = shown<View>();
  ASSERT_NE(v, nullptr);
  ctrl(Qt::Key_E);  // edit mode: a stored date that is not of the mask's form is fixed, read-only text
  New1 *e = shown<New1>();
  ASSERT_NE(e, nullptr);
  // "TYPE OF RECIPE:" keeps its colon because a combo box is heard through its label; the other
  // names come without one. The typing box inside the combo box has no row, as expectControls
  // checks it against the combo box.
  const std::vector<Control> editor = {
      {"Text1", Role::EditableText, "NAME OF RECIPE"},
      {"MaskedEdit5", Role::EditableText, "DATE OF RECIPE", {}, false, true},
      {"combo2", Role::ComboBox, "TYPE OF RECIPE:"},
      {"Text17", Role::EditableText, amt, "amount of a new line"},
      {"Text18", Role::EditableText, ingr, "ingredient of a new line; Enter adds the line"},
      {"List1", Role::List, amt, "amounts of the recipe's lines"},
      {"List2", Role::List, ingr, "ingredient names of the recipe's lines"},
      {"Text4", Role::EditableText, "PREPERATION"},
      {"Text3", Role::EditableText, "Oven Temp."},
      {"Text5", Role::EditableText, "Type of cooking"},
      {"MaskedEdit2", Role::EditableText, "Preperation time"},
      {"Text2", Role::EditableText, "Time"},
      {"Command1", Role::Button, "ADD INGREDENT"},
      {"Command2", Role::Button, "DEL. INGREDENT"},
      {"currentLine", Role::EditableText, "Line", "the whole text of the current line of the lists", false,
       true},
      {"yield", Role::EditableText, "Yield"},
      {"totalTime", Role::EditableText, "Total time",
       "the whole time from start to table, with any resting or chilling"},
      {"categories", Role::EditableText, "Categories", "the categories after the type, separated by commas"},
      {"source", Role::EditableText, "Source", "where the recipe came from: a book, a file, an address"},
  };
  expectControls(e, editor);
  e->List2->setFocus();
  // One Down goes from row 0 to row 1, "Apples" in List2, and List1 must follow to "3". Row 0 of
  // List1 must be reported as unselected, so the selection moved and did not grow.
  key(Qt::Key_Down);
  EXPECT_TRUE(rowSelectedForReader(e->List1, 1));  // the paired row is selected for the listener too
  EXPECT_TRUE(rowSelectedForReader(e->List2, 1));
  EXPECT_FALSE(rowSelectedForReader(e->List1, 0));

  e->Command1->setFocus();
  key(Qt::Key_Return);  // Enter presses the focused button
  AddIngredent *a = shown<AddIngredent>();
  ASSERT_NE(a, nullptr);
  expectControls(a, {{"List1", Role::List, "Add ingredent",
                      "the ingredients you keep; select those to add, then press add to list of ingredents"},
                     {"Command1", Role::Button, "add to list of ingredents"},
                     {"Command2", Role::Button, "exit"}});
}

// The Book menu's windows: every control named, the Tab order that of the layout, from the words box.
TEST_F(Keyboard, TheSearchWindowIsNamedAndWalkedByKeyboard) {
  View *v = ready();
  // The menu action is triggered directly; the keyboard is tested from the opened window on.
  v->searchbook->trigger();
  SearchRecipes *s = shown<SearchRecipes>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(str(QAccessible::queryAccessibleInterface(s)->text(QAccessible::Name)), "Search Recipes");
  // No control is focused first: the text reaches the words box only if the window opens with the
  // focus there.
  type(QStringLiteral("pie"));
  key(Qt::Key_Return);
  // "pie" in small letters finds Apple Pie and Pear Pie and leaves out Leek Soup. The search must
  // come before the walk so that the result list has rows for the focus to land on.
  ASSERT_EQ(s->results->model()->rowCount(), 2);
  expectControls(
      s,
      {
          {"words", Role::EditableText, "Words", "the words every recipe found holds; Enter searches"},
          {"searchButton", Role::Button, "Search"},
          {"ingredientsOnly", Role::CheckBox, "In ingredients only",
           "look for the words in the ingredients alone"},
          {"results", Role::Tree, "Recipes found", "the recipes holding every word; Enter shows the recipe"},
          {"status", Role::StaticText, "Result of the search", {}, false, true},
          {"showButton", Role::Button, "Show"},
          {"helpButton", Role::Button, "Help"},
          {"closeButton", Role::Button, "Close"},
      });
  QStringList order;
  // Each name is noted before its Tab, so seven presses give the seven stops, and the name read
  // after the loop shows that the last Tab came round. The status text is in the table above but
  // is no Tab stop.
  for (int i = 0; i < 7; ++i) {
    order << focusedName();
    expectFocusVisible(s);
    key(Qt::Key_Tab);
  }
  EXPECT_EQ(order, QStringList({"words", "searchButton", "ingredientsOnly", "results", "showButton",
                                "helpButton", "closeButton"}));
  EXPECT_EQ(focusedName(), "words");
}

TEST_F(Keyboard, TheBackUpAndExportWindowsAreNamedAndWalkedByKeyboard) {
  View *v = ready();
  // The rows both windows share. The first has an empty name, which each window fills in on its
  // own copy: "Back up..." or "Export...".
  const std::vector<Control> common = {
      {"saveButton", Role::Button, "", "choose the file and write it"},
      {"notes", Role::EditableText, "Notes", "what was written, and what the export noted", false, true},
      {"helpButton", Role::Button, "Help"},
      {"closeButton", Role::Button, "Close"},
  };
  v->backupbook->trigger();
  BackUpBook *b = shown<BackUpBook>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(str(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name)),
            "Back Up the Recipe Book");
  std::vector<Control> controls = common;
  controls[0].name = "Back up...";
  expectControls(b, controls);
  QStringList order;
  for (int i = 0; i < 4; ++i) {
    order << focusedName();
    expectFocusVisible(b);
    key(Qt::Key_Tab);
  }
  EXPECT_EQ(order, QStringList({"saveButton", "notes", "helpButton", "closeButton"}));
  key(Qt::Key_Escape);
  EXPECT_EQ(program->loaded<BackUpBook>(), nullptr);

  // The export window is opened from the main window, which is made active again after Esc closed
  // the window before.
  activate(v);
  v->exportbook->trigger();
  ExportRecipes *x = shown<ExportRecipes>();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(str(QAccessible::queryAccessibleInterface(x)->text(QAccessible::Name)), "Export Recipes");
  controls = common;
  controls[0].name = "Export...";
  // The place of a row in the table has no meaning to expectControls, so the two boxes can be
  // appended although they come first in the Tab order checked below.
  controls.push_back({"format", Role::ComboBox, "Format:"});
  controls.push_back({"encoding", Role::ComboBox, "Encoding:", "the characters of the MealMaster file"});
  expectControls(x, controls);
  order.clear();
  for (int i = 0; i < 6; ++i) {
    order << focusedName();
    expectFocusVisible(x);
    key(Qt::Key_Tab);
  }
  EXPECT_EQ(order, QStringList({"format", "encoding", "saveButton", "notes", "helpButton", "closeButton"}));
}

// Import recipes... and its progress dialog: every control named, the Tab order that of the layout.
TEST_F(Keyboard, TheImportWindowAndItsProgressAreNamedAndWalkedByKeyboard) {
  View *v = ready();
  v->importbook->trigger();
  ImportRecipes *w = shown<ImportRecipes>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(str(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name)), "Import Recipes");
  // The two states of the window differ in one cell: the button that takes an import out is greyed
  // until an import has been made.
  const auto controls = [](bool imported) -> std::vector<Control> {
    return {
        {"filesButton", Role::Button, "Import files...", "choose one or more files and import them"},
        {"folderButton", Role::Button, "Import a folder...",
         "choose a folder and import the saved pages and JSON files in it"},
        {"addIngredients", Role::CheckBox, "Add the recipes' new ingredients to the ingredient list"},
        {"skipTaken", Role::CheckBox, "Skip a recipe whose title is taken",
         "instead of adding it as TITLE (2)"},
        {"log", Role::EditableText, "Log", "what the last import added, and its log", false, true},
        {"takeOutButton", Role::Button, "Take this import out again",
         "delete the recipes the last import added", !imported},
        {"helpButton", Role::Button, "Help"},
        {"closeButton", Role::Button, "Close"},
    };
  };
  expectControls(w, controls(false));
  QStringList order;
  // Seven stops for eight controls, since the greyed button takes no focus before an import.
  for (int i = 0; i < 7; ++i) {
    order << focusedName();
    expectFocusVisible(w);
    key(Qt::Key_Tab);
  }
  EXPECT_EQ(order, QStringList({"filesButton", "folderButton", "addIngredients", "skipTaken", "log",
                                "helpButton", "closeButton"}));
  EXPECT_EQ(focusedName(), "filesButton");

  // The progress dialog, held open while the import is about to add its recipe.
  const std::string archive = (std::filesystem::path(home.path().toStdString()) / "soup.mmf").string();
  testsupport::writeBytes(archive,
                          "MMMMM----- Recipe via Meal-Master (tm) v8.05\n\n      Title: Barley soup\n"
                          " Categories: Soup\n\n      2 c  Barley\n\n  Simmer.\n\nMMMMM\n");
  // Holds the import at a known point. The hook sets the flag and blocks the thread that calls it
  // until go is set, while the dialog's event loop keeps running on the window's thread. The flag
  // is atomic because both threads touch it. Both objects live in the test's frame, which outlasts
  // the import because the key press below returns after it.
  std::promise<void> go;
  std::atomic<bool> appending{false};
  // share() is needed because the hook must be copyable, and a plain std::future can only be
  // moved.
  w->beforeAppend = [&appending, done = go.get_future().share()] {
    appending = true;
    done.wait();
  };
  bool walked = false;
  // Queued before the button is pressed, because the press does not return until the modal dialog
  // has closed. The dialog's own event loop runs the check.
  QTimer::singleShot(0, [&] {
    auto *progress = qobject_cast<ImportProgress *>(QApplication::activeModalWidget());
    if (progress) {
      EXPECT_EQ(str(QAccessible::queryAccessibleInterface(progress)->text(QAccessible::Name)),
                "Importing Recipes");
      // Keeps handling events until the import has reached the hook and Cancel has gone grey, for
      // 60 seconds at most. Checking earlier could find the button still enabled.
      QTRY_VERIFY_WITH_TIMEOUT(appending && !progress->cancelButton->isEnabled(), 60000);
      expectControls(progress, {{"status", Role::StaticText, "Where the import is", {}, false, true},
                                {"bar", Role::ProgressBar, "Import in progress", {}, false, true},
                                {"cancelButton", Role::Button, "Cancel",
                                 "stop reading; the book stays as it was", true}});
      walked = true;
    }
    // Outside the if, so that an import waiting in the hook is released even when no progress
    // dialog was found. In that case walked stays false and the expectation after the press fails.
    go.set_value();
  });
  // The answer to the file dialog is set up before the press, since the press itself asks for it.
  dialogs.expectOpenFiles("Import Recipe Files", platform::Dialogs::Open::Files,
                          {QString::fromStdString(archive)});
  w->filesButton->setFocus();
  key(Qt::Key_Space);
  EXPECT_TRUE(walked);
  // The same table with the last button enabled: a recipe has been added and can be taken out
  // again.
  expectControls(w, controls(true));
  EXPECT_EQ(focusedName(), "log");
  key(Qt::Key_Escape);
  EXPECT_EQ(program->loaded<ImportRecipes>(), nullptr);
}

// Tab walks each window in the design's order and comes round; Shift+Tab walks it back. The focus is always
// on something the user can see.
TEST_F(Keyboard, TabAndShiftTabFollowTheDesignsOrder) {
  View *v = ready();
  struct Case {
    // A function and not a window, because most of the windows do not exist when the table is
    // built. Each is called in its turn in the loop.
    std::function<QWidget *()> open;
    QStringList order;  // from the control that has the focus when the window opens
  };
  // The cases run as a chain, each opening its window from the state the one before left: Esc
  // leaves the finder for the ingredient window, and Ctrl+X leaves that for the editor, whose
  // button opens the amount dialog. Moving or removing a case breaks the ones after it.
  const Case cases[] = {
      {[&]() -> QWidget * { return v; }, {"Text4", "List1", "List2"}},
      {[&]() -> QWidget * {
         v->Text4->setFocus();
         ctrl(Qt::Key_F);
         return shown<FindRecipe>();
       },
       {"combo1", "namelist", "OKButton", "CancelButton"}},
      {[&]() -> QWidget * {
         key(Qt::Key_Escape);
         shown<View>();
         ctrl(Qt::Key_I);
         return shown<NewIngredent>();
       },
       {"List1", "T1"}},
      {[&]() -> QWidget * {
         ctrl(Qt::Key_X);
         shown<View>();
         ctrl(Qt::Key_N);
         return shown<New1>();
       },
       {"Text1", "MaskedEdit5", "combo2", "Text17", "Text18", "Text3", "Text5", "MaskedEdit2", "Text2",
        "Text4", "Command1", "Command2", "List2", "List1", "yield", "totalTime", "categories", "source"}},
      {[&]() -> QWidget * {
         program->loaded<New1>()->Command1->setFocus();
         key(Qt::Key_Space);
         return shown<AddIngredent>();
       },
       {"Command2", "Command1", "List1"}},
  };
  for (const Case &c : cases) {
    QWidget *window = c.open();
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(str(window->objectName()));
    EXPECT_EQ(focusedName(), c.order.first());
    QStringList forward, back;
    // Names are noted before each Tab here and after each Shift+Tab below, where they are
    // prepended, so both lists read in forward order. For the main window the walk back meets
    // List2, List1, Text4 and yields Text4, List1, List2 again.
    for (int i = 0; i < c.order.size(); ++i) {
      forward << focusedName();
      expectFocusVisible(window);
      key(Qt::Key_Tab);
    }
    EXPECT_EQ(forward, c.order);
    EXPECT_EQ(focusedName(), c.order.first()) << "Tab does not come round";
    for (int i = 0; i < c.order.size(); ++i) {
      // Qt reports Shift+Tab as the key Backtab with Shift held, so the test sends that pair.
      key(Qt::Key_Backtab, Qt::ShiftModifier);
      back.prepend(focusedName());
      expectFocusVisible(window);
    }
    EXPECT_EQ(back, c.order);
  }
}

TEST_F(Keyboard, EnterOnAListSelectsTheCurrentRowAndDoesWhatADoubleClickDoes) {
  ready();
  // Qt has separate key codes for the main Enter and the one on the keypad. The second round opens
  // the finder afresh, so it starts at row 0 again.
  const int enterKeys[] = {Qt::Key_Return, Qt::Key_Enter};
  for (const int enter : enterKeys) {
    SCOPED_TRACE(enter == Qt::Key_Enter ? "keypad Enter" : "Enter");
    ctrl(Qt::Key_F);
    FindRecipe *f = shown<FindRecipe>();
    ASSERT_NE(f, nullptr);
    // The focus brings row 0 into play, selected; Down selects the next.
    ASSERT_EQ(f->combo1->currentRow(), 0);
    EXPECT_EQ(platform::selectedRow(f->combo1), 0);
    key(Qt::Key_Down);
    key(enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);  // as the keypad sends it
    EXPECT_EQ(platform::selectedRow(f->combo1), 1);
    QStringList names;
    // The two recipes of type Pie in file order; Leek Soup must not be among them.
    for (int i = 0; i < f->namelist->count(); ++i) names << trimmed(f->namelist->item(i)->text());
    EXPECT_EQ(names, QStringList({"Apple Pie", "Pear Pie"}));
    EXPECT_EQ(focusedName(), "combo1");  // the focus stays in the list

    key(Qt::Key_Tab);
    key(Qt::Key_Down);
    key(enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);  // as the keypad sends it
    View *v = shown<View>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(str(v->windowTitle()), "Pear Pie");
    // Enabled here because a recipe is shown. The Cancel test below expects the same item disabled
    // when none was chosen.
    EXPECT_TRUE(v->editing->isEnabled());
  }
}

TEST_F(Keyboard, EnterWithModifiersOrOnAnEmptyListDoesNothing) {
  ready();
  ctrl(Qt::Key_F);
  FindRecipe *f = shown<FindRecipe>();
  ASSERT_NE(f, nullptr);
  key(Qt::Key_Return, Qt::ControlModifier);
  // Ctrl+Enter must not list the recipes. The names box therefore stays empty, which the second
  // half of the test needs.
  EXPECT_EQ(f->namelist->count(), 0);
  key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "namelist");
  key(Qt::Key_Return);  // no type listed yet, so no name to show
  // The finder must be the same object as before, still loaded, and no main window may have come
  // up in its place.
  EXPECT_EQ(program->loaded<FindRecipe>(), f);
  EXPECT_EQ(view(), nullptr);
}

// Esc is the finder's Cancel and the amount dialog's exit, wherever the focus is in them.
TEST_F(Keyboard, EscapeIsCancelInTheFinderAndExitInTheAmountDialog) {
  ready();
  ctrl(Qt::Key_F);
  FindRecipe *f = shown<FindRecipe>();
  ASSERT_NE(f, nullptr);
  // Lists the names and moves on, so that Esc is pressed in the second list and not in the control
  // that had the focus at the start.
  key(Qt::Key_Return);
  key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "namelist");
  key(Qt::Key_Escape);
  EXPECT_EQ(program->loaded<FindRecipe>(), nullptr);
  View *v = shown<View>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(str(v->windowTitle()), "");  // as after Cancel: nothing chosen
  EXPECT_FALSE(v->editing->isEnabled());

  ctrl(Qt::Key_N);
  New1 *e = shown<New1>();
  ASSERT_NE(e, nullptr);
  e->Command1->setFocus();
  key(Qt::Key_Space);
  AddIngredent *a = shown<AddIngredent>();
  ASSERT_NE(a, nullptr);
  // The dialog opens on its exit button; two Tabs pass the add button and reach the list, so Esc
  // is not pressed on the button that has the same effect.
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "List1");
  key(Qt::Key_Escape);
  EXPECT_EQ(program->loaded<AddIngredent>(), nullptr);
  EXPECT_EQ(program->loaded<New1>(), e);  // the editor is not touched
}

// Moving the focus into a list by the keyboard shows its current row, and gives it one when it has none.
TEST_F(Keyboard, AListShowsItsCurrentRowWhenTheFocusComes) {
  ready();
  ctrl(Qt::Key_N);
  New1 *e = shown<New1>();
  ASSERT_NE(e, nullptr);
  // Thirty lines are more than the list can display, so with row 25 current and the list scrolled
  // to the top, that row is out of view. The Tab from Command2, the stop before List2, must scroll
  // it back while keeping row 25 current.
  for (int i = 0; i < 30; ++i) e->addLine(QString::number(i), QStringLiteral("Salt"));
  e->List2->setCurrentRow(25);
  e->List2->scrollToTop();
  e->Command2->setFocus();
  key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "List2");
  expectFocusVisible(e);
  EXPECT_EQ(e->List2->currentRow(), 25);
  EXPECT_GT(e->List2->verticalScrollBar()->value(), 0);

  ctrl(Qt::Key_X);
  shown<View>();
  ctrl(Qt::Key_I);
  NewIngredent *n = shown<NewIngredent>();
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(focusedName(), "List1");
  // The window has two stops, so two Tabs lead from the list to T1 and back. expectFocusVisible
  // fails without a current row, so the arriving focus has to supply one.
  n->List1->setCurrentRow(-1);  // as a deletion leaves it
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "List1");
  expectFocusVisible(n);
  EXPECT_EQ(platform::selectedRow(n->List1), -1);  // current only: a delete now would take nothing
}

// The start-up window's OK has the focus; Enter presses it and the main window takes commands.
TEST_F(Keyboard, EnterClosesTheStartUpWindow) {
  // ready() would already have passed the start-up window, so the test begins with start().
  start();
  Form5 *about = shown<Form5>();
  ASSERT_NE(about, nullptr);
  ASSERT_EQ(focusedName(), "Command1");
  key(Qt::Key_Return);
  EXPECT_EQ(program->loaded<Form5>(), nullptr);
  ASSERT_NE(view(), nullptr);
  EXPECT_TRUE(view()->isEnabled());
}

TEST_F(Keyboard, FindARecipeAndPrintIt) {
  ready();
  // Type row 1 is Pie and its row 0 is Apple Pie.
  View *v = findByKeys(1, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(str(v->windowTitle()), "Apple Pie");
  ctrl(Qt::Key_P);
  // The fixture's printer collects documents as lists of lines; one command must give exactly one.
  ASSERT_EQ(printer.documents.size(), 1u);
  EXPECT_TRUE(printer.documents[0].first().startsWith(QStringLiteral("NAME:Apple Pie      DATE:12/03/93")));
  const QString six(6, u' ');
  // Matches a complete line: "2 cups" padded to 10 columns, six blanks, then "Flour" padded to 20,
  // 36 characters in all. Any other padding fails.
  EXPECT_TRUE(printer.documents[0].contains(QStringLiteral("2 cups").leftJustified(10) + six +
                                            QStringLiteral("Flour").leftJustified(20)));
}

// A new recipe with one line typed and one from the amount dialog, saved, without the mouse.
TEST_F(Keyboard, EnterANewRecipeWithLinesFromTheTypedBoxAndTheAmountDialog) {
  ready();
  ctrl(Qt::Key_N);
  New1 *e = shown<New1>();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(focusedName(), "Text1");
  key(Qt::Key_Backspace);  // the box starts with one blank
  type(QStringLiteral("Salted Bread"));
  key(Qt::Key_Tab);
  // Digits only; the date box supplies the slashes, so 240593 is stored as 24/05/93.
  type(QStringLiteral("240593"));
  key(Qt::Key_Tab);
  type(QStringLiteral("Bread"));
  key(Qt::Key_Tab);
  type(QStringLiteral("1 tsp"));
  key(Qt::Key_Tab);
  type(QStringLiteral("Salt"));
  // Enter in the ingredient box adds the line and puts the focus back in the amount box, ready for
  // another.
  key(Qt::Key_Return);
  EXPECT_EQ(focusedName(), "Text17");
  // From Text17 the seven Tabs pass Text18, Text3, Text5, MaskedEdit2, Text2 and Text4 and land on
  // Command1. A change to the editor's Tab order changes this count.
  for (int i = 0; i < 7; ++i) key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "Command1");
  key(Qt::Key_Return);

  AddIngredent *a = shown<AddIngredent>();
  ASSERT_NE(a, nullptr);
  key(Qt::Key_Tab);
  key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "List1");
  key(Qt::Key_Down);  // to "Flour"
  // Space selects the row for adding; the button then works on what is selected.
  key(Qt::Key_Space);
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(focusedName(), "Command1");
  // Set up before the button is pressed, because the press asks for the amount at once. The prompt
  // carries the ingredient padded to 20 characters and offers "1 cup", and the scripted answer is
  // "500 g".
  dialogs.expectInput(QStringLiteral("entering amounts"),
                      QStringLiteral("Please enter an amount for the ingredent: ") +
                          QStringLiteral("Flour").leftJustified(20, u' '),
                      QStringLiteral("1 cup"), QStringLiteral("500 g"));
  key(Qt::Key_Space);
  key(Qt::Key_Escape);
  EXPECT_EQ(program->loaded<AddIngredent>(), nullptr);

  // The dialog has closed, so the editor is made active again before the save shortcut is sent.
  activate(e);
  ctrl(Qt::Key_S);
  const auto records = stored();
  // Three recipes from ready() and the new one, which is added at the end of the file.
  ASSERT_EQ(records.size(), 4u);
  const storage::RecipeRecord &r = records.back();
  EXPECT_EQ(r.get(Field::Name).substr(0, 12), "Salted Bread");
  EXPECT_EQ(r.get(Field::Date).substr(0, 8), "24/05/93");
  EXPECT_EQ(r.get(Field::Type).substr(0, 5), "Bread");
  EXPECT_EQ(r.amount(0).substr(0, 5), "1 tsp");
  EXPECT_EQ(r.ingredient(0).substr(0, 4), "Salt");
  EXPECT_EQ(r.amount(1).substr(0, 5), "500 g");
  EXPECT_EQ(r.ingredient(1).substr(0, 5), "Flour");
}

TEST_F(Keyboard, EditTheCurrentRecipeAndSaveIt) {
  ready();
  View *v = findByKeys(1, 0);
  ASSERT_NE(v, nullptr);
  ctrl(Qt::Key_E);
  New1 *e = shown<New1>();
  ASSERT_NE(e, nullptr);
  // The five Tabs pass MaskedEdit5, combo2, Text17 and Text18 after the start in Text1.
  for (int i = 0; i < 5; ++i) key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "Text3");
  ctrl(Qt::Key_A);  // the box's own select-all: this window has no menu item on Ctrl+A
  type(QStringLiteral("375 F"));
  // In the editor the same shortcut that opened it saves the recipe.
  ctrl(Qt::Key_E);
  // Records count from 1, and Apple Pie is the second. The book still holding three shows that it
  // was overwritten in place and not added again.
  EXPECT_EQ(storage::readRecipe(program->dataFile(host::kRecipeFile), 2).get(Field::OvenTemp).substr(0, 5),
            "375 F");
  EXPECT_EQ(stored().size(), 3u);
}

TEST_F(Keyboard, KeepTheIngredientList) {
  ready();
  ctrl(Qt::Key_I);
  NewIngredent *n = shown<NewIngredent>();
  ASSERT_NE(n, nullptr);
  key(Qt::Key_Tab);
  ASSERT_EQ(focusedName(), "T1");
  type(QStringLiteral("Pepper"));
  key(Qt::Key_Return);
  // Adding a name leaves the focus in T1, so one step back reaches the list.
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(focusedName(), "List1");
  key(Qt::Key_Down);  // from the current first row to "Flour"
  ctrl(Qt::Key_D);
  QStringList names;
  storage::scanIngredients(program->dataFile(host::kIngredientFile),
                           [&](std::uint32_t, const storage::IngredientRecord &r) {
                             names << trimmed(QString::fromStdString(r.name()));
                             return false;
                           });
  // Flour was deleted and Pepper stands after Salt, so both the addition and the deletion reached
  // the file.
  EXPECT_EQ(names, QStringList({"Salt", "Pepper"}));
  ctrl(Qt::Key_X);
  EXPECT_EQ(program->loaded<NewIngredent>(), nullptr);
}

// The real message box and input dialog, as the accessibility interface passes them on: title, text and
// buttons whole, a typed "&" and "<" included.
TEST(Announcements, MessageBoxAndPromptReachTheReaderWhole) {
  // Uses the real Qt dialogs and not the scripted ones of the window tests, so no fixture is
  // needed. Each call blocks until its dialog closes.
  platform::QtDialogs dialogs;
  // The text has an unclosed tag and a single "&". Shown as rich text it would lose the tag, and
  // taken for an access key it would lose the "&".
  const QString text = QStringLiteral("\"<b>Salt & Pepper\" is already in the list of ingredients.");
  std::vector<std::pair<QString, QStringList>> heard;  // the dialog's name, then its children's names
  auto listen = [&] {
    // Must be queued before each dialog opens, as the dialog's event loop is what runs it. It
    // hears one dialog and closes it, so listen() is called once per dialog.
    QTimer::singleShot(0, [&] {
      QWidget *d = QApplication::activeModalWidget();
      ASSERT_NE(d, nullptr);
      QAccessibleInterface *i = QAccessible::queryAccessibleInterface(d);
      QStringList names;
      // A std::function because the lambda calls itself. It notes each child before that child's
      // own children, at any depth, so the text and buttons are found wherever the dialog nests
      // them.
      std::function<void(QAccessibleInterface *)> all = [&](QAccessibleInterface *n) {
        for (int c = 0; c < n->childCount(); ++c) {
          names << n->child(c)->text(QAccessible::Name);
          all(n->child(c));
        }
      };
      all(i);
      heard.emplace_back(i->text(QAccessible::Name), names);
      // An input dialog is a QDialog too, so it is tested for first. It is given an answer that
      // differs from the default "no", so the returned "yes" proves the typed text came through.
      if (auto *input = qobject_cast<QInputDialog *>(d)) {
        input->setTextValue(QStringLiteral("yes"));
        input->accept();
      } else {
        qobject_cast<QDialog *>(d)->accept();
      }
    });
  };
  listen();
  dialogs.message(nullptr, QStringLiteral("Saffronel 1.0"), text, platform::Dialogs::Icon::None);
  const QString prompt = QStringLiteral(
      "You have entered an ingredent that is not in your ingredent database! "
      "would you like to enter it now??    ingredent:<b>Salt & Pepper");
  listen();
  EXPECT_EQ(str(dialogs.input(nullptr, prompt, QStringLiteral("new ingredent"), QStringLiteral("no"))),
            "yes");

  // Guards the indexing below: a dialog that was not heard would leave fewer entries.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(str(heard[0].first), "Saffronel 1.0");
  EXPECT_TRUE(heard[0].second.contains(text)) << str(heard[0].second.join(" | "));
  EXPECT_TRUE(heard[0].second.contains(QStringLiteral("OK")));
  EXPECT_EQ(str(heard[1].first), "new ingredent");
  // Heard twice: once from the label and once as the name of the answer box. A count of 1 would
  // mean that the box has no name for the listener.
  EXPECT_EQ(heard[1].second.count(prompt), 2)
      << "the prompt, and the answer box named by it: " << str(heard[1].second.join(" | "));
  EXPECT_TRUE(heard[1].second.contains(QStringLiteral("OK")));
  EXPECT_TRUE(heard[1].second.contains(QStringLiteral("Cancel")));
}

// Takes the README's pictures: starts the real windows headless over a few sample recipes, opens each of
// the six as a user would and saves a PNG of it, named after the window, into the folder given.
// scripts/screenshots runs it.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>

#include "editor/addingredent.h"
#include "editor/new1.h"
#include "finder/findrecipe.h"
#include "ingredients/newingredent.h"
#include "mainwin/view.h"
#include "platform/design.h"
#include "platform/program.h"
#include "startup/form5.h"
#include "storage/recipefile.h"
#include "tests/support/fakeservices.h"
#include "tests/support/tempdir.h"
#include "tests/support/windowtest.h"

namespace {

using Field = storage::RecipeRecord::Field;

storage::RecipeRecord sample(const std::string &name, const std::string &type, const std::string &date,
                             const std::string &oven, const std::string &cooking, const std::string &prep,
                             const std::string &time,
                             std::initializer_list<std::pair<std::string, std::string>> lines,
                             const std::string &preparation) {
  storage::RecipeRecord r = recipe(name, type, lines);
  r.set(Field::Date, date);
  r.set(Field::OvenTemp, oven);
  r.set(Field::CookingType, cooking);
  r.set(Field::PrepTime, prep);
  r.set(Field::CookTime, time);
  r.set(Field::Preparation, preparation);
  return r;
}

void writeSamples(const std::filesystem::path &data) {
  const storage::DataFile recipes{"recipe.sfn", data / "recipe.sfn"};
  for (const storage::RecipeRecord &r : {
           sample(
               "Leek and potato soup", "Soup", "03/11/94", "", "Simmer", "15 min", "40 min",
               {{"3", "Leeks"},
                {"500 g", "Potatoes"},
                {"1 l", "Vegetable stock"},
                {"2 tbsp", "Butter"},
                {"", "Salt and pepper"}},
               "Slice the leeks and dice the potatoes.\nSoften the leeks in the butter, add the potatoes and "
               "the stock and simmer until tender.\nBlend and season."),
           sample("Saffron risotto", "Main dish", "12/05/93", "", "Stir", "10 min", "25 min",
                  {{"300 g", "Risotto rice"},
                   {"1 pinch", "Saffron"},
                   {"1 l", "Chicken stock"},
                   {"1", "Onion"},
                   {"50 g", "Parmesan"}},
                  "Soak the saffron in a little warm stock.\nFry the onion, add the rice, then the stock a "
                  "ladle "
                  "at a time, stirring.\nStir in the saffron and the cheese."),
           sample("Minestrone", "Soup", "01/02/94", "", "Simmer", "20 min", "1 hour",
                  {{"2", "Carrots"}, {"1", "Courgette"}, {"100 g", "Pasta"}},
                  "Simmer the vegetables, add the pasta."),
           sample(
               "Apple crumble", "Dessert", "09/10/93", "350", "Bake", "20 min", "45 min",
               {{"4", "Apples"}, {"100 g", "Flour"}, {"75 g", "Butter"}, {"75 g", "Sugar"}},
               "Slice the apples into a dish.\nRub the butter into the flour and sugar and spread it over.\n"
               "Bake until golden."),
           sample("Roast chicken", "Main dish", "06/06/94", "375", "Roast", "15 min", "1 1/2 hours",
                  {{"1", "Chicken"}, {"1", "Lemon"}, {"", "Thyme"}}, "Season the chicken and roast it."),
       })
    storage::appendRecipe(recipes, r);
  std::vector<storage::IngredientRecord> ingredients;
  for (const char *name :
       {"Apples", "Butter", "Carrots", "Chicken", "Chicken stock", "Flour", "Leeks", "Lemon", "Onion",
        "Parmesan", "Potatoes", "Risotto rice", "Saffron", "Sugar", "Thyme"})
    ingredients.push_back(testsupport::ingredient(name));
  testsupport::writeIngredients(data / "ingreds.sfn", ingredients);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: saffronel_screenshots DIR\n", stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  platform::setUpApplication(app);
  app.setQuitOnLastWindowClosed(false);
  app.setCursorFlashTime(0);  // a steady text cursor: the same pictures on every run
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }

  QTemporaryDir home;
  const host::HostMap hosts(home.path().toStdString());
  hosts.createDefaultFolders();
  writeSamples(hosts.toHost("C:\\SAFFREL"));
  ScriptedDialogs dialogs;  // any message box would be a fault: it fails the run
  CapturingPrinter printer;
  RecordingHelp help;
  FixedFacts facts;  // the About window's facts are the same on every machine
  platform::Program program({dialogs, printer, help, hosts, facts});
  program.setEndAction([] {});

  bool saved = true;
  const auto save = [&](platform::Form *w) {
    settle();
    const QString file = out.filePath(w->objectName() + QStringLiteral(".png"));
    if (!w->grab().toImage().save(file)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      saved = false;
    }
  };

  // The start-up window, then the finder on the soups with one selected.
  Form5 *about = program.window<Form5>();
  program.show(about);
  save(about);
  about->Command1->click();
  settle();
  // Every step that closes a window unloads it: each is looked up afresh.
  program.loaded<View>()->find->trigger();
  settle();
  FindRecipe *finder = program.loaded<FindRecipe>();
  doubleClickRow(finder->combo1, 0);
  clickRow(finder->namelist, 0);
  save(finder);
  // The recipe in the main window, and the ingredient list beside it.
  finder->OKButton->click();
  settle();
  View *view = program.loaded<View>();
  save(view);
  view->ingredentnow->trigger();
  settle();
  NewIngredent *ingredients = program.loaded<NewIngredent>();
  save(ingredients);
  ingredients->e->trigger();
  settle();
  // The recipe in the editor, and the amount dialog over it with two ingredients chosen.
  program.loaded<View>()->editing->trigger();
  settle();
  New1 *editor = program.loaded<New1>();
  save(editor);
  editor->Command1->click();
  settle();
  AddIngredent *amounts = program.loaded<AddIngredent>();
  amounts->List1->item(1)->setSelected(true);
  amounts->List1->item(4)->setSelected(true);
  save(amounts);

  return saved && dialogs.shown.isEmpty() ? 0 : 1;
}

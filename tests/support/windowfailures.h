#pragma once

#include <filesystem>
#include <functional>
#include <string>

class ScriptedDialogs;

// A write that a user makes through a window, failed at each of its file operations in turn
// (failureloop.h). Every failure must be shown as a stop message titled "Saffronel 1.0" that names the
// file (by its name under C:\SAFFREL\, or the folder C:\SAFFREL for its lock) and the system's reason, must
// keep what the user typed and must leave the file exactly as it was, unless the message ends saying that the
// file may hold the change (the undo failed too): then the file is exactly as it was or exactly as the write
// makes it. The runs in which nothing fails must leave the file as the write makes it and show the write as
// done.
struct WindowWrite {
  std::filesystem::path file;
  std::string after;              // the file's bytes once the write succeeded
  std::function<void()> prepare;  // puts the user's typing back before each run
  std::function<void()> act;      // the user's command
  std::function<bool()> kept;     // the window still holds what was typed
  std::function<bool()> done;     // the window shows the write as done
  // For a write that may need a row of recipe.db: recipe.db beside `file` is put back with it before each
  // run, and `readBack` gives the recipe the write is about as it then reads back (empty when there is
  // none). A reported failure must leave it as it was before the write, a write that succeeded as
  // `wholeAfter`, and a failure that says the file may hold the change one of the two. Such a write may
  // also go on past a failure that leaves nothing out of step (clearing a row that no longer applies):
  // then it shows no message and must have done the whole write.
  std::function<std::string()> readBack = {};
  std::string wholeAfter = {};
};

void failEachOperation(ScriptedDialogs &dialogs, const WindowWrite &write);

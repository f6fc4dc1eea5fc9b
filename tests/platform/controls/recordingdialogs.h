/*
 * Lets a test drive code that opens dialogs without a user: each message box is appended to a list
 * the test can inspect, while a request for a text, file or yes/no answer fails the running test
 * and returns at once.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "platform/services.h"

// Records the message boxes instead of showing them; no input dialog is expected.
class RecordingDialogs : public platform::Dialogs {
 public:
  struct Message {
    QString title;
    QString text;
    Icon icon;
  };

  void message(QWidget *, const QString &title, const QString &text, Icon icon) override {
    messages.push_back({title, text, icon});
  }
  QString input(QWidget *, const QString &prompt, const QString &, const QString &, int) override {
    // ADD_FAILURE marks the test failed without leaving the function; gtest's fatal assertions
    // compile only in functions returning void.
    ADD_FAILURE() << "unexpected input dialog: " << prompt.toStdString();
    return {};
  }
  QString saveFile(QWidget *, const QString &title, const QString &, const QString &) override {
    ADD_FAILURE() << "unexpected save dialog: " << title.toStdString();
    return {};
  }
  QStringList openFiles(QWidget *, const QString &title, const QString &, Open) override {
    ADD_FAILURE() << "unexpected open dialog: " << title.toStdString();
    return {};
  }
  bool question(QWidget *, const QString &, const QString &text) override {
    ADD_FAILURE() << "unexpected question: " << text.toStdString();
    // The caller carries on as if the user had declined.
    return false;
  }

  // In call order, oldest first; nothing here empties it, so messages from earlier steps stay in.
  std::vector<Message> messages;
};

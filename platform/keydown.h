#pragma once

#include <functional>

class QWidget;

namespace platform {

// Calls handler(key) for every key pressed in the box, before the box takes it, so the box still holds
// the text it had before this key. Enter, on the main keys or the keypad, arrives as 13; other keys as
// their Qt::Key. When the handler returns true the key goes no further: the box never sees it.
void onKeyDown(QWidget *box, std::function<bool(int key)> handler);

}  // namespace platform

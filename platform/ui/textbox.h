#pragma once
// What every text box of the process keeps to, whichever window or component library made
// it (the application's guards apply it):
// - a paste takes text or nothing: Ctrl+V, Shift+Insert, a middle-click and the box's menu
//   do nothing while the clipboard holds no text (empty, a picture, a list of files), and
//   the selection stays;
// - a multi-line box given a limit never takes more: a key or an input method that would
//   pass it beeps, and a paste or a drop that would is refused with a message before the
//   box takes anything.
class QEvent;
class QMenu;
class QObject;
class QPlainTextEdit;

namespace ui {

// The most characters the box takes (a line break counts one); 0: no limit.
void setMaxChars(QPlainTextEdit* box, int chars);

namespace guards {
// For the application's event filter: true when the event is refused.
bool textEvent(QObject* o, QEvent* e);
// A text box's own menu: its paste entry is off while the clipboard holds no text and
// keeps to the box's limit.
void guardPasteEntry(QMenu* menu);
} // namespace guards

} // namespace ui

#pragma once

class QWidget;

// Input that reached a window while one of its handlers kept it busy waits in
// the event queue and is delivered once the handler returns: a second click on
// "párosítás" would then pair whatever rows the reopened lists put first.
// Delivers what is waiting now, with the mouse and key input meant for the
// window dropped. Call at the end of a handler whose repetition does harm.
void DiscardQueuedInput(QWidget *window);

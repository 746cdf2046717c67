#pragma once

class QQuickWindow;

// For programs that drive the app binary (READER_IDLE_REPORT=1; nothing is installed without
// it). A driver asks by sending the window an X client message of type "_READER_IDLE_QUERY"
// with a number N and a kind; the X server queues it behind every input it delivered before,
// so the answer is about that input too:
//   kind 0: "--> idle N" once no page transition, popup transition, loader, image load,
//           animation or page turn (its gate included) is under way and a frame synchronised
//           after the question is on screen;
//   kind 1: "--> seen N" once the events before the question have been handled.
// A question still unanswered after a few seconds logs what holds it ("--> busy N: …").
namespace IdleReport {
void installIfAsked(QQuickWindow *window);
}

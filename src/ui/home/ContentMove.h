#pragma once

#include <QCoroTask>

// The move of chapter texts left in the main file into the content file, at every start,
// shown on the app's progress overlay.
namespace ContentMove {

// Opens the content file, moves what is left (nothing shows when nothing is left) and ends
// with the success toast. A failed move takes the overlay away and fails the call; the next
// start tries again.
QCoro::Task<void> run();

} // namespace ContentMove

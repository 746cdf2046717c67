#pragma once

#include "business/network/NM.h"

// The kind of a failed request in the user's words, then the network's own reason ("status
// 404", "Connection refused").
QString nmReasonOf(const NMError &error);

#pragma once

// Shelf orders; stored by index, -1 for the combined default order.
enum class Collation { readFirst, updateFirst, name };

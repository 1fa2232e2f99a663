/*
 * Prints a key's bytes through its view, whichever form holds them.
 */
#include "app/core/KESTAddressKey.h"

#include <ostream>

std::ostream& operator<<(std::ostream& stream, const KESTAddressKey& key)
{
    return stream << key.view();
}

/*
 * Registers the share text provider class, whose behaviour is inherited.
 */
#include "app/view-controllers/detail/KESTDetailActivityProvider.h"

VX_REGISTER_CLASS(KESTDetailActivityProvider);

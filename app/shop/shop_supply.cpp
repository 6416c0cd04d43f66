#include "shop/shop_supply.h"

// The interface has no code of its own; this unit carries its meta-object.

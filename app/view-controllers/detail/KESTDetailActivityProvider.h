#pragma once

#include "app/view-controllers/menu/KESTMenuActivityProvider.h"

// The text item of the plane detail screen's share sheet: the map screen's text item, always
// given the screen's plane, so it reads "Spotted! <registration> (<flight>)" with the posting
// service's handle for that service and the product's name for every other activity; the
// flight is the flight number, or the callsign when there is none. Main thread only.
class KESTDetailActivityProvider final : public KESTMenuActivityProvider {
    VX_OBJECT(KESTDetailActivityProvider, KESTMenuActivityProvider)
public:
    explicit KESTDetailActivityProvider(Passkey key)
        : KESTMenuActivityProvider(key)
    {
    }
    static Ref<KESTDetailActivityProvider> init() { return make<KESTDetailActivityProvider>(); }
};

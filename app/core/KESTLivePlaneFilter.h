#pragma once

#include "app/core/KESTPlane.h"
#include "foundation/NSObject.h"

#include <mutex>
#include <vector>

class KESTLivePlaneTable;
class NSManagedObjectContext;

// The user's saved filters applied to the live feed's published planes. A filter that cannot be
// evaluated switches every saved filter off, in a private context of the application's store, so
// the user sees planes again. Any thread.
class KESTLivePlaneFilter {
public:
    KESTLivePlaneFilter() = default;
    KESTLivePlaneFilter(const KESTLivePlaneFilter&) = delete;
    KESTLivePlaneFilter& operator=(const KESTLivePlaneFilter&) = delete;

    // The application's store context, in which the saved filters are switched off.
    void setManagedObjectContext(Ref<NSManagedObjectContext> context);
    Ref<NSManagedObjectContext> managedObjectContext() const;

    // The published planes the filters' predicate passes: every one without a predicate, and
    // every one (the filters switched off) when the predicate cannot be evaluated.
    std::vector<Ref<KESTPlane>> filteredPlanes(const KESTLivePlaneTable& table);

private:
    // The private context the filters are switched off in, made once a store context is set.
    Ref<NSManagedObjectContext> filterContext();
    void switchFiltersOff();

    mutable std::mutex m_lock;
    Ref<NSManagedObjectContext> m_managedObjectContext;
    Ref<NSManagedObjectContext> m_filterContext;
};

// The saved filters applied to the published planes, and switched off when they cannot be evaluated.
#include "app/core/KESTLivePlaneFilter.h"

#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTLivePlaneTable.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSError.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSPredicate.h"

#include <string>
#include <utility>

void KESTLivePlaneFilter::setManagedObjectContext(Ref<NSManagedObjectContext> context)
{
    std::lock_guard guard(m_lock);
    m_managedObjectContext = std::move(context);
    m_filterContext = nullptr;
}

Ref<NSManagedObjectContext> KESTLivePlaneFilter::managedObjectContext() const
{
    std::lock_guard guard(m_lock);
    return m_managedObjectContext;
}

Ref<NSManagedObjectContext> KESTLivePlaneFilter::filterContext()
{
    std::lock_guard guard(m_lock);
    if (!m_filterContext && m_managedObjectContext) {
        m_filterContext
            = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSPrivateQueueConcurrencyType);
        m_filterContext->setParentContext(m_managedObjectContext);
    }
    return m_filterContext;
}

std::vector<Ref<KESTPlane>> KESTLivePlaneFilter::filteredPlanes(const KESTLivePlaneTable& table)
{
    auto predicate = KESTFilterDataManager::sharedInstance()->predicate();
    if (!predicate)
        return table.planeArray();
    std::vector<Ref<KESTPlane>> planes;
    {
        // The published set is read where it lies: only the planes that pass are copied out.
        auto published = table.planes();
        try {
            // The planes lie all over the heap and waiting for each one's first load dominated:
            // the plane a few entries ahead is asked for while this one is tested.
            constexpr int kLookAhead = 4;
            auto ahead = published->begin();
            for (int step = 0; step < kLookAhead && ahead != published->end(); ++step)
                ++ahead;
            for (const auto& [key, plane] : *published) {
                if (ahead != published->end()) {
                    ahead->second->prefetchForUpdate();
                    ++ahead;
                }
                if (predicate->evaluateWithObject(Value(plane)))
                    planes.push_back(plane);
            }
        } catch (const NSException& exception) {
            // A filter that cannot be evaluated switches every filter off, so the user sees
            // planes again, and the unfiltered list is served.
            planes = table.planeArray();
            switchFiltersOff();
            NSLog("Exception: %@", std::string(exception.what()));
        }
    }
    return planes;
}

void KESTLivePlaneFilter::switchFiltersOff()
{
    auto context = filterContext();
    if (!context)
        return;
    bool ok = true;
    context->performBlockAndWait([&] {
        Ref<NSError> error;
        Value filters = context->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName("KESTFilter"), &error);
        if (error) {
            ok = false;
            return;
        }
        for (const auto& filter : filters.elements()) {
            if (auto object = filter.objectAs<NSManagedObject>())
                object->setValueForKey(Value(), "filterActive");
        }
        if (!context->save(&error))
            ok = false;
    });
    if (!ok)
        return;
    if (auto parent = context->parentContext()) {
        parent->performBlock([parent] {
            Ref<NSError> error;
            parent->save(&error);
        });
    }
}

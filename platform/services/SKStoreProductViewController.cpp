/*
 * Builds the store product sheet and plays out its loads without contacting a store. A load takes
 * the outcome held in s_loadError, which all sheets share, or a failure when its parameters name
 * no product, and delivers it from a block posted to the main run loop. Closing goes through
 * finish(), which only notifies the delegate and leaves the sheet itself in place.
 */
#include "services/SKStoreProductViewController.h"

#include "foundation/NSRunLoop.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationItem.h"

VX_REGISTER_CLASS(SKStoreProductViewController);

namespace {
Ref<NSError> s_loadError;
// The code of a load whose parameters name no product.
constexpr int32_t kUnknownProductCode = 0;
} // namespace

Ref<SKStoreProductViewController> SKStoreProductViewController::init()
{
    auto sheet = makeController<SKStoreProductViewController>({}, nullptr);
    // The product's page is the sheet's only screen; its bar's "Cancel" closes the sheet.
    auto page = UIViewController::init();
    // The action holds the sheet weakly: the sheet holds the page, whose bar button holds the
    // action, so a strong capture would be a cycle that keeps the sheet alive.
    Weak<SKStoreProductViewController> weak = sheet;
    page->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemCancel, sheet, [weak](const Ref<UIBarButtonItem>&) {
            if (auto closing = weak.lock())
                closing->finish();
        }));
    sheet->setViewControllersAnimated({ page }, false);
    return sheet;
}

void SKStoreProductViewController::loadProductWithParametersCompletionBlock(
    const Value& parameters, LoadCompletion completion)
{
    m_loads.push_back(parameters);
    m_loaded = false;
    // Copied at the time of the call, so changing the chosen outcome later does not alter a load
    // already pending.
    Ref<NSError> error = s_loadError;
    if (parameters.objectForKey(Value(SKStoreProductParameterITunesItemIdentifier)).isNilOrNull())
        error = NSError::errorWithDomain(SKErrorDomain, kUnknownProductCode);
    // Only the newest load marks the sheet loaded; every load's completion is called.
    uint64_t generation = ++m_loadGeneration;
    // With two loads pending on a new sheet, the first block carries generation 1 while
    // m_loadGeneration is 2, so it leaves m_loaded alone. A sheet that is gone by then does not
    // stop its completion from being called.
    Weak<SKStoreProductViewController> weak = self<SKStoreProductViewController>();
    NSRunLoop::mainRunLoop()->performInModesBlock(
        { NSRunLoopCommonModes }, [weak, generation, error, completion = std::move(completion)] {
            if (auto sheet = weak.lock(); sheet && sheet->m_loadGeneration == generation)
                sheet->m_loaded = !error;
            if (completion)
                completion(!error, error);
        });
}

void SKStoreProductViewController::finish()
{
    if (auto* d = delegate())
        d->productViewControllerDidFinish(self<SKStoreProductViewController>());
}

void SKStoreProductViewController::setLoadErrorForTesting(const Ref<NSError>& error)
{
    s_loadError = error;
}

void SKStoreProductViewController::resetForTesting()
{
    s_loadError = nullptr;
}

#include "uikit/UIViewDrawnText.h"

#include "graphics/CGImage.h"
#include "uikit/UIView.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// The text of each view's picture, with the picture it belongs to: a picture set on the layer
// from outside since then holds other text.
struct Drawn {
    std::weak_ptr<const CGImage> picture;
    std::vector<CGRect> ink;
};

// Views are displayed on the main thread but may go on any: the table is guarded.
std::mutex& drawnTextLock()
{
    static std::mutex s_lock;
    return s_lock;
}

std::unordered_map<const UIView*, Drawn>& drawnText()
{
    static std::unordered_map<const UIView*, Drawn> s_drawn;
    return s_drawn;
}

} // namespace

namespace UIViewDrawnText {

std::vector<CGRect> inkOf(const UIView& view)
{
    CGImageRef shown = view.layer() ? view.layer()->contents() : nullptr;
    std::lock_guard lock(drawnTextLock());
    auto found = drawnText().find(&view);
    if (!shown || found == drawnText().end() || found->second.picture.lock() != shown)
        return {};
    return found->second.ink;
}

void remember(const UIView& view, std::vector<CGRect> ink)
{
    CGImageRef picture = view.layer() ? view.layer()->contents() : nullptr;
    std::lock_guard lock(drawnTextLock());
    if (!picture || ink.empty()) {
        drawnText().erase(&view);
        return;
    }
    drawnText()[&view] = { picture, std::move(ink) };
}

void forget(const UIView& view)
{
    std::lock_guard lock(drawnTextLock());
    drawnText().erase(&view);
}

} // namespace UIViewDrawnText

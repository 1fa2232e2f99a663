#include "app/view-controllers/map/KESTMapAnnotation.h"

#include <mutex>

VX_REGISTER_CLASS(KESTMapAnnotation);

namespace {

constexpr const char* kCoordinateKey = "coordinate";

// Makes finding or making an annotation's map annotation one step. The pairing itself is the
// annotation's move listener: no table of every annotation ever shown is kept.
std::mutex& pairingLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

KESTMapAnnotation::KESTMapAnnotation(Passkey key, Ref<KESTAnnotation> annotation)
    : NSObject(key)
    , m_annotation(std::move(annotation))
{
}

KESTMapAnnotation::~KESTMapAnnotation()
{
    m_annotation->forgetGoneMoveListener();
}

Ref<KESTMapAnnotation> KESTMapAnnotation::forAnnotation(const Ref<KESTAnnotation>& annotation)
{
    if (!annotation)
        return nullptr;
    std::lock_guard guard(pairingLock());
    if (auto existing = std::dynamic_pointer_cast<KESTMapAnnotation>(annotation->moveListener()))
        return existing;
    auto mapAnnotation = make<KESTMapAnnotation>(annotation);
    annotation->setMoveListener(mapAnnotation);
    // Read once it is the listener: a move made before this read is in it, and one made after
    // tells the new map annotation.
    mapAnnotation->takeCoordinate();
    return mapAnnotation;
}

Ref<KESTMapAnnotation> KESTMapAnnotation::existingFor(const KESTAnnotation& annotation)
{
    std::lock_guard guard(pairingLock());
    return std::dynamic_pointer_cast<KESTMapAnnotation>(annotation.moveListener());
}

Ref<KESTAnnotation> KESTMapAnnotation::annotationOf(const Ref<MKAnnotation>& annotation)
{
    if (auto* mapAnnotation = dynamic_cast<KESTMapAnnotation*>(annotation.get()))
        return mapAnnotation->m_annotation;
    return nullptr;
}

std::vector<Ref<MKAnnotation>> KESTMapAnnotation::mapAnnotationsFor(const std::vector<Ref<KESTAnnotation>>& annotations)
{
    std::vector<Ref<MKAnnotation>> result;
    result.reserve(annotations.size());
    for (const auto& annotation : annotations) {
        if (auto mapAnnotation = forAnnotation(annotation))
            result.push_back(std::move(mapAnnotation));
    }
    return result;
}

std::vector<Ref<KESTAnnotation>> KESTMapAnnotation::annotationsOf(const std::vector<Ref<MKAnnotation>>& annotations)
{
    std::vector<Ref<KESTAnnotation>> result;
    result.reserve(annotations.size());
    for (const auto& annotation : annotations) {
        if (auto own = annotationOf(annotation))
            result.push_back(std::move(own));
    }
    return result;
}

void KESTMapAnnotation::takeCoordinate()
{
    std::lock_guard guard(m_coordinateLock);
    KESTLocation location = m_annotation->coordinate();
    m_coordinate = { location.latitude, location.longitude };
}

CLLocationCoordinate2D KESTMapAnnotation::coordinate() const
{
    std::lock_guard guard(m_coordinateLock);
    return m_coordinate;
}

std::optional<std::string> KESTMapAnnotation::title() const
{
    return m_annotation->title();
}

std::optional<std::string> KESTMapAnnotation::subtitle() const
{
    return m_annotation->subtitle();
}

void KESTMapAnnotation::textsDidChange()
{
    willChangeValueForKey("title");
    didChangeValueForKey("title");
    willChangeValueForKey("subtitle");
    didChangeValueForKey("subtitle");
}

bool KESTMapAnnotation::addCoordinateFollower(const Weak<MKAnnotationFollower>& follower)
{
    // Followers that went away without saying so leave room for the new one.
    std::erase_if(m_moreFollowers, [](const Weak<MKAnnotationFollower>& f) { return f.expired(); });
    for (auto& slot : m_followers) {
        if (slot.expired()) {
            slot = follower;
            return true;
        }
    }
    m_moreFollowers.push_back(follower);
    return true;
}

bool KESTMapAnnotation::removeCoordinateFollower(const MKAnnotationFollower* follower)
{
    auto goes = [&](const Weak<MKAnnotationFollower>& f) {
        auto live = f.lock();
        return !live || live.get() == follower;
    };
    for (auto& slot : m_followers) {
        if (goes(slot))
            slot.reset();
    }
    std::erase_if(m_moreFollowers, goes);
    return true;
}

void KESTMapAnnotation::annotationDidMove()
{
    takeCoordinate();
    willChangeValueForKey(kCoordinateKey);
    didChangeValueForKey(kCoordinateKey);
    // By position, without a copy for every move: a follower may add or remove followers while
    // it is told.
    for (size_t i = 0; i < m_followers.size() + m_moreFollowers.size(); ++i) {
        auto follower = (i < m_followers.size() ? m_followers[i] : m_moreFollowers[i - m_followers.size()]).lock();
        if (follower)
            follower->annotationCoordinateChanged(this);
    }
}

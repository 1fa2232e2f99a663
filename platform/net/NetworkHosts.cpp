#include "net/NetworkHosts.h"

#include "foundation/Locked.h"

namespace NetworkHosts {

namespace {

Locked<Observer>& observer()
{
    static auto* installed = new Locked<Observer>;
    return *installed;
}

} // namespace

void setObserver(Observer newObserver)
{
    observer().set(std::move(newObserver));
}

void report(const Record& record)
{
    // Called with a copy, so an observer may remove itself or be replaced meanwhile.
    if (auto current = observer().get())
        current(record);
}

} // namespace NetworkHosts

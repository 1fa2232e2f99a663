#pragma once

#include "graphics/CGGeometry.h"
#include "uikit/NSIndexPath.h"

#include <cstdint>
#include <utility>

// Helpers shared by the files that make up UITableView. Internal to platform/uikit.
namespace UITableViewInternal {

// The index path of a (section, row) path.
inline Ref<NSIndexPath> toIndexPath(std::pair<int32_t, int32_t> path)
{
    return NSIndexPath::indexPathForRowInSection(path.second, path.first);
}

// The height a grouped table's section header needs for its title: small grey capitals with
// room above them, just over the section.
CGFloat groupedHeaderTitleHeight();

} // namespace UITableViewInternal

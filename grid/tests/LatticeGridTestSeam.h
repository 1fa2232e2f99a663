#pragma once

#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridSectionHost.h"
#include "grid/LatticeGrid.h"

// The tests' and benchmarks' way into a grid: its data-source manager, and the grid as its
// sections reach it, for sections made by hand (panes made by hand take a fake host). A grid's
// users reach none of these, but the grid is this class's friend in every build.
class LatticeGridTestSeam {
public:
    static const Ref<LGridDataSourceDelegateManager>& manager(const LatticeGrid& grid)
    {
        return grid.m_dataSourceDelegateManager;
    }
    static const Ref<LGridDataSourceDelegateManager>& manager(const Ref<LatticeGrid>& grid) { return manager(*grid); }
    // Nil for a nil grid.
    static Ref<LGridSectionHost> sectionHost(const Ref<LatticeGrid>& grid)
    {
        return grid ? grid->hostRef<LGridSectionHost>() : nullptr;
    }
};

#pragma once

#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridLayerHost.h"
#include "grid/LGridSectionHost.h"
#include "grid/LatticeGrid.h"

// The tests' and benchmarks' way into a grid: its data-source manager, and the grid as its
// sections and panes reach it, for sections and panes made by hand. A grid's users reach none of
// these.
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
    static Ref<LGridLayerHost> layerHost(const Ref<LatticeGrid>& grid)
    {
        return grid ? grid->hostRef<LGridLayerHost>() : nullptr;
    }
};

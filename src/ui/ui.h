#pragma once
// All control models.
#include "ui/chart.h"
#include "ui/control.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/grid.h"
#include "ui/menu.h"
#include "ui/pages.h"
#include "ui/timer.h"
#include "ui/widgets.h"

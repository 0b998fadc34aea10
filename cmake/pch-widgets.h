// The precompiled header of every target with widgets: the core one and QCustomPlot's header,
// which brings the whole of Qt's Core, Gui, Widgets and PrintSupport (cmake/OrvexBuildSpeed.cmake).
#pragma once

#include "pch-core.h"

#include <qcustomplot.h>

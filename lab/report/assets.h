// The charting library's release files, embedded at build time from
// third_party/uplot/ (cmake/EmbedFiles.cmake).
#pragma once

#include <string>

namespace delve::lab::report {

std::string uplot_script();  // uPlot.iife.min.js
std::string uplot_style();   // uPlot.min.css
const char* uplot_version();

}  // namespace delve::lab::report

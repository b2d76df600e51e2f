// The probe ahead of the first page: see probe.h.
#include "console/link/probe.h"

namespace console::link {

ProbeFindings ReadProbe(std::span<const CursorReport> reports) {
  ProbeFindings f;
  if (reports.empty() || reports[0].row != 2) return f;
  // The first U+00E9 took so many cells: one where UTF-8 is decoded.
  const int width = reports[0].col - 1;
  if (width < 1) return f;
  f.reported = true;
  if (width != 1) f.charset = render::Charset::kOwn;
  if (reports.size() < 2 || reports[1].row != 2) return f;
  // The second took as many, and REP one more.
  f.repeats = reports[1].col - reports[0].col == width + 1;
  return f;
}

}  // namespace console::link
